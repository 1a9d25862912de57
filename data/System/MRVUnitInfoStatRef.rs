// One row of the unit card's stat reference: the row (7203) with the stat's
// icon (7202) and its value (7201). The card lays the rows out in five
// columns, one per primary stat.

window
{
	class "zpwndstd";
	sid "ID_UISR_ROW";
	id 7203;
	pos 0, 0, 92, 24;
	backcolor 0x40203040;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_UISR_ICON"; id 7202; pos 2, 2, 20, 20; }
	window { class "text"; sid "ID_UISR_VALUE"; id 7201; pos 26, 2, 64, 20; nostdbackground; font_color 0xFFFFFFFF; }
}
