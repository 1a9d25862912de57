// The border of the main menu and the campaign selection: a band at the top
// with the game's name and one at the bottom with the network user name
// (1014).

window { class "zpwndstd"; sid "ID_MAINMENU_BORDER_TOP"; id 1110; pos 0, 0, 1280, 64; backcolor 0xE0101820;
	noparent; makewindow;
	window { class "text"; sid "ID_MAINMENU_TITLE"; id 1111; str_id "mm_title"; pos 0, 0, 1280, 64; nostdbackground;
		calign; vercenter; font "std_bold"; font_color 0xFFE0C070; }
}
window { class "zpwndstd"; sid "ID_MAINMENU_BORDER_BOTTOM"; id 1112; pos 0, 984, 1280, 40; backcolor 0xE0101820;
	noparent; makewindow;
	window { class "text"; sid "ID_MAINMENU_USER"; id 1014; pos 20, 0, 600, 40; nostdbackground; vercenter;
		font_color 0xFFC0C0A0; }
}
