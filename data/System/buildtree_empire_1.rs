// Build page 1 of the empire capital: one button per building, by its gui_id.

window
{
	class "zpwndstd";
	sid "ID_BT_empire_1";
	pos 180, 160, 480, 500;
	nostdbackground;
	noparent;
	makewindow;

	window { class "button"; sid "ID_BT_510001"; id 510001; pos 40, 40, 96, 96; tex_background "Resources\Interface\Gui\button.t"; }
	window { class "button"; sid "ID_BT_510002"; id 510002; pos 40, 200, 96, 96; tex_background "Resources\Interface\Gui\button.t"; }
	window { class "button"; sid "ID_BT_510003"; id 510003; pos 220, 200, 96, 96; tex_background "Resources\Interface\Gui\button.t"; }
}
