#include "frame.h"
// The sample frame: a captioned, bordered, scrolling panel with a menu bar and
// a note inside; a window in the "framed_panel" style with a button in the
// "button" style (styles.txt); and one window per texture addressing of its
// background, each showing the picture from -0.5 to 1.5 across and down.

window
{
	class "zpwndstd";
	sid "ID_FRAME_PANEL";
	id ID_FRAME_PANEL;
	title "Frame";
	pos 80, 60, 520, 380;
	caption;
	border;
	closeicon;
	force_vscroll;
	vscroll_buttons;
	vcr 0, 1200;
	backcolor 0xFF304860;
	noparent;
	makewindow;
	menu "File" { mitem "Open", 1; mitem_separator; mitem "Close", 2; }
	menu "View" { mitem "Zoom", 3; }
	window
	{
		class "zpwndstd";
		sid "ID_FRAME_NOTE";
		id ID_FRAME_NOTE;
		pos 24, 24, 240, 120;
		border;
		backcolor 0xC0B08040;
	}
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_STYLED";
	id ID_FRAME_STYLED;
	winstyle "framed_panel";
	title "Styled";
	pos 680, 60, 480, 380;
	caption;
	border;
	closeicon;
	noparent;
	makewindow;
	window
	{
		class "zpwndstd";
		sid "ID_FRAME_BUTTON";
		id ID_FRAME_BUTTON;
		winstyle "button";
		pos 40, 60, 160, 48;
	}
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_NONE";
	id ID_FRAME_ADDRESS_NONE;
	pos 80, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_CLAMP";
	id ID_FRAME_ADDRESS_CLAMP;
	pos 204, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	clamp;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_CLAMPU";
	id ID_FRAME_ADDRESS_CLAMPU;
	pos 328, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	clampu;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_CLAMPV";
	id ID_FRAME_ADDRESS_CLAMPV;
	pos 452, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	clampv;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_CLAMPU_MIRRORV";
	id ID_FRAME_ADDRESS_CLAMPU_MIRRORV;
	pos 576, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	clampu; mirrorv;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_CLAMPV_MIRRORU";
	id ID_FRAME_ADDRESS_CLAMPV_MIRRORU;
	pos 700, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	clampv; mirroru;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_MIRRORU";
	id ID_FRAME_ADDRESS_MIRRORU;
	pos 824, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	mirroru;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_MIRRORV";
	id ID_FRAME_ADDRESS_MIRRORV;
	pos 948, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	mirrorv;
	noparent;
}

window
{
	class "zpwndstd";
	sid "ID_FRAME_ADDRESS_MIRRORUV";
	id ID_FRAME_ADDRESS_MIRRORUV;
	pos 1072, 560, 112, 112;
	tex_background "Resources\Interface\Gui\corners.t";
	background_uv_rect -0.5, -0.5, 1.5, 1.5;
	mirroru; mirrorv;
	noparent;
}
