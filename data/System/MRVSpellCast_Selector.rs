// The spell book's selection marker (1015), moved over the selected row.

window
{
	class "zpwndstd";
	sid "ID_SC_MARKER";
	id 1015;
	pos 20, 34, 576, 146;
	backcolor 0x00000000;
	border;
}
