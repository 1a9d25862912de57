// A line of the lobby chat: the speaker's name (id 1234562, fitted to the
// name) and the message (id 1234561, wrapped, its first line indented past the
// name).

window
{
	class "zpwnd";
	pos 0, 0, 640, 18;
	nostdbackground;

	window { class "text"; id 1234562; nostdbackground; font_color 0xFFF0D080; pos 4, 0, 120, 18; }
	window { class "text"; id 1234561; multiline; nostdbackground; font_color 0xFFE8E8E8; pos 4, 0, 632, 18; }
}
