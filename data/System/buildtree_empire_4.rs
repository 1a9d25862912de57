// Build page 4 of the empire capital (the magic tower): one button per building, by its gui_id.

window
{
	class "zpwndstd";
	sid "ID_BT_empire_4";
	pos 180, 160, 480, 500;
	nostdbackground;
	noparent;
	makewindow;

	window { class "button"; sid "ID_BT_510001"; id 510001; pos 40, 40, 96, 96; tex_background "Resources\Interface\Gui\button.t"; }
}
