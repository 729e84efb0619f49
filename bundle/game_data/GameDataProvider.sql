-- The game data the application bundle carries (version qv_20140521_0): the game's tables
-- (tools/gamedata/game_tables.sql) and this version's own rows.
INSERT INTO error VALUES
  (1, 'data version', 'GAME_DATA_VERSION', NULL, NULL, NULL, 'qv_20140521_0', 'Game data from the application bundle.', 'OK'),
  (2, 'max towns', 'BATTLE_FAILURE_MAX_TOWNS', NULL, NULL, NULL, 'Too many towns', 'You own as many towns as you can.', 'OK'),
  (3, 'leave guild', 'LEAVE_GUILD_WARNING', NULL, NULL, NULL, 'Leave guild?', 'You will lose your rank and your share of the guild bank.', 'Leave'),
  (4, 'server error', 'SERVER_ERROR', NULL, NULL, NULL, 'Server error', 'The server could not do that. Please try again.', 'OK');

-- The start-up popups' ranks, display order, levels and cooldowns, by popup name.
DELETE FROM login_popup_config;
INSERT INTO login_popup_config (id, name, type, contributes_to_limit, min_level, display_order, priority, cooldown_hours) VALUES
  (1, NULL, 'html', 1, 1, 1, 1, 24), (2, NULL, 'sale', 1, 3, 2, 2, 24), (3, NULL, 'limited_items', 1, 3, 3, 3, 12),
  (4, NULL, 'game_news', 0, 1, 4, 4, 24), (5, NULL, 'daily_reward', 0, 1, 0, 0, 0), (6, NULL, 'level_up', 0, 1, 0, 0, 0);
