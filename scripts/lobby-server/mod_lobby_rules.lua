-- The rules of the lobby rooms that no client can be trusted with, loaded by
-- the multi-user chat component of the lobby server (prosody.cfg.lua.in).
--
-- * A room's nickname is the occupant's account name: nobody enters or
--   stays under another user's name.
-- * Rooms are non-anonymous from their creation: every occupant sees the
--   real address of every other, so a member's id comes from the server.
-- * The room has one owner: its creator, and when the owner leaves, the
--   occupant present the longest (in the order this server saw them enter).

local jid_split = require "util.jid".split;
local jid_resource = require "util.jid".resource;
local st = require "util.stanza";

-- The accounts' host: "lobbies.<host>" serves the rooms of "<host>".
local account_host = module:get_option_string("lobby_account_host", (module.host:gsub("^lobbies%.", "")));

-- Per room: the next place in the order of entry and each bare address's place.
local entry_order = {};

local function is_own_nick(bare_jid, occupant_jid)
	local node, host = jid_split(bare_jid);
	return node ~= nil and host == account_host and jid_resource(occupant_jid) == node;
end

local function refuse_nick(event, nick)
	module:log("info", "%s refused the nickname %q: not its account", event.stanza.attr.from, nick or "");
	event.origin.send(st.error_reply(event.stanza, "cancel", "not-acceptable",
		"The nickname must be the account's name", event.room.jid));
	return true;
end

module:hook("muc-occupant-pre-join", function(event)
	local occupant = event.occupant;
	if not is_own_nick(occupant.bare_jid, occupant.nick) then
		return refuse_nick(event, jid_resource(occupant.nick));
	end
end, 100);

module:hook("muc-occupant-pre-change", function(event)
	local occupant = event.dest_occupant;
	if not is_own_nick(occupant.bare_jid, occupant.nick) then
		return refuse_nick(event, jid_resource(occupant.nick));
	end
end, 100);

module:hook("muc-room-pre-create", function(event)
	event.room._data.whois = "anyone";
end);

-- A configuration that asks for anonymity keeps the real addresses shown.
module:hook("muc-config-submitted/muc#roomconfig_whois", function(event)
	if event.value ~= "anyone" then
		event.room._data.whois = "anyone";
		event.status_codes["172"] = nil;
		event.status_codes["173"] = nil;
	end
end, -10);

module:hook("muc-occupant-joined", function(event)
	local room = event.room;
	local order = entry_order[room.jid];
	if not order then
		order = { next = 1, place = {} };
		entry_order[room.jid] = order;
	end
	local bare = event.occupant.bare_jid;
	order.place[bare] = order.next;
	order.next = order.next + 1;
end);

module:hook("muc-room-destroyed", function(event)
	entry_order[event.room.jid] = nil;
end);

-- Hands the room of a leaving owner to the longest-present other occupant
-- (unless another owner stays) and takes the leaver's ownership away, so a
-- return does not make a second owner.
local function pass_ownership(room, leaving)
	if room:get_affiliation(leaving) ~= "owner" then
		return;
	end
	local order = entry_order[room.jid];
	local places = order and order.place or {};
	local heir, heir_place, owned = nil, nil, false;
	for _, occupant in room:each_occupant() do
		local bare = occupant.bare_jid;
		if bare ~= leaving and occupant.role ~= nil then
			if room:get_affiliation(bare) == "owner" then
				owned = true;
			end
			local place = places[bare] or math.huge;
			if heir == nil or place < heir_place then
				heir, heir_place = bare, place;
			end
		end
	end
	if heir == nil then
		return; -- the room ends with its last occupant
	end
	if not owned then
		module:log("info", "%s: %s leaves, %s owns the room", room.jid, leaving, heir);
		room:set_affiliation(true, heir, "owner", "The owner left");
	end
	room:set_affiliation(true, leaving, room:get_members_only() and "member" or "none", "Left the room");
end

-- Before the leaver's unavailable presence goes out: every member learns the
-- new owner first.
module:hook("muc-occupant-pre-leave", function(event)
	if event.is_last_session then
		pass_ownership(event.room, event.occupant.bare_jid);
	end
end);

-- Removals that do not pass through a leave (kicks, errors, members-only).
module:hook("muc-occupant-left", function(event)
	local order = entry_order[event.room.jid];
	pass_ownership(event.room, event.occupant.bare_jid);
	if order then
		order.place[event.occupant.bare_jid] = nil;
	end
end);

-- The server's starter waits for this line.
module:log("info", "lobby rules in force for the accounts of %s", account_host);
