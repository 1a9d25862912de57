// The turn-timer panel of network and hot-seat games: the game screens that
// show the timer load it with their own windows. The timer finds its windows
// by id: 34264500 the panel, 34264501 the time text.

window
{
	class "zpwndstd";
	sid "ID_TURNTIMER_PANEL";
	id 34264500;
	pos 1160, 8, 112, 40;
	backcolor 0xC0203040;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_TURNTIMER_TEXT"; id 34264501; pos 0, 0, 112, 40; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFFF0E0C0; }
}
