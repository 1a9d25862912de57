// The picture shown while an arena loads: the first window.

window { class "zpwndstd"; sid "ID_SPLASH_PICTURE"; id 57000; pos 0, 0, 1280, 1024; backcolor 0xFF000000;
	tex_background "Resources\Interface\title_screen.t"; noparent; makewindow; }
