-- The game data the application bundle carries (version qv_20140521_0): the game's tables
-- (tools/gamedata/game_tables.sql) and this version's own rows.
INSERT INTO error VALUES
  (1, 'data version', 'GAME_DATA_VERSION', NULL, NULL, NULL, 'qv_20140521_0', 'Game data from the application bundle.', 'OK'),
  (2, 'max towns', 'BATTLE_FAILURE_MAX_TOWNS', NULL, NULL, NULL, 'Too many towns', 'You own as many towns as you can.', 'OK'),
  (3, 'leave guild', 'LEAVE_GUILD_WARNING', NULL, NULL, NULL, 'Leave guild?', 'You will lose your rank and your share of the guild bank.', 'Leave'),
  (4, 'server error', 'SERVER_ERROR', NULL, NULL, NULL, 'Server error', 'The server could not do that. Please try again.', 'OK');
