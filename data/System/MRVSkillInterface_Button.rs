// One row of the world-map skill menu: the row frame (7000) with the
// skill's icon (7001), its description (7002) and its name (7003). The menu
// numbers each copy's windows from 7200 on. The description takes one line
// per bonus, so it has room for two. The menu sets each row frame 45
// pixels left of its own inside; the frame's picture is clear in its
// first 48 pixels and last 2, so the highlight shows inside the menu.
// The two texts are never hit by the mouse (noforeground): a click on a
// row's name or description lands on the row frame below, which selects it.

window
{
	class "button";
	sid "ID_SKILLROW";
	id 7000;
	pos 0, 0, 340, 60;
	tex_background "Resources\Interface\Gui\skill_row.t";
	noparent;
	makewindow;

	window { class "button"; sid "ID_SKILLROW_ICON"; id 7001; pos 50, 10, 40, 40; }
	window { class "text"; sid "ID_SKILLROW_DESC"; id 7002; pos 96, 22, 240, 36; nostdbackground; noforeground; multiline; font_color 0xFFC0C0C0; }
	window { class "text"; sid "ID_SKILLROW_NAME"; id 7003; pos 96, 2, 240, 20; nostdbackground; noforeground; font_color 0xFFFFFFFF; }
}
