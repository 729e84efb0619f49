-- The game data the application bundle carries (version qv_20140521_0).
CREATE TABLE error (id INTEGER PRIMARY KEY, name TEXT, error_key TEXT, icon TEXT, action TEXT,
                    action_item_id TEXT, title TEXT, message TEXT, button TEXT);
INSERT INTO error VALUES
  (1, 'data version', 'GAME_DATA_VERSION', NULL, NULL, NULL, 'qv_20140521_0', 'Game data from the application bundle.', 'OK'),
  (2, 'max towns', 'BATTLE_FAILURE_MAX_TOWNS', NULL, NULL, NULL, 'Too many towns', 'You own as many towns as you can.', 'OK'),
  (3, 'leave guild', 'LEAVE_GUILD_WARNING', NULL, NULL, NULL, 'Leave guild?', 'You will lose your rank and your share of the guild bank.', 'Leave'),
  (4, 'server error', 'SERVER_ERROR', NULL, NULL, NULL, 'Server error', 'The server could not do that. Please try again.', 'OK');

CREATE TABLE resource_level (id INTEGER PRIMARY KEY, name TEXT, resource_type_id INTEGER, level INTEGER,
                             output_rate REAL, is_depletable INTEGER, total_amount REAL, is_available INTEGER);
INSERT INTO resource_level VALUES
  (1, 'Oil field', 1, 1, 120, 0, 0, 1),
  (2, 'Oil field II', 1, 2, 240, 0, 0, 1),
  (3, 'Iron seam', 2, 1, 80, 1, 2500, 1),
  (4, 'Iron seam II', 2, 2, 160, 1, 5000, 1);

CREATE TABLE town_expansion (id INTEGER PRIMARY KEY, name TEXT, item_id INTEGER, quantity INTEGER,
                             num_towns INTEGER, resource_pack_multiplier REAL, is_available INTEGER);
INSERT INTO town_expansion VALUES
  (1, 'Second town', 0, 0, 2, 1.0, 1),
  (2, 'Third town', 501, 1, 3, 1.5, 1);

CREATE TABLE loot (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, loot_group_id INTEGER, loot_id INTEGER,
                   loot_weight INTEGER, quantity INTEGER, loot_type TEXT, tag TEXT);
CREATE TABLE loot_table (id INTEGER PRIMARY KEY, name TEXT, attacker_min_level INTEGER, defender_min_level INTEGER,
                         is_available INTEGER, attacker_max_level INTEGER, building_upgrade_level INTEGER,
                         defender_max_level INTEGER, loot_group_id INTEGER, source_id INTEGER, action_type TEXT,
                         building_type TEXT);
CREATE TABLE lockbox_event (id INTEGER PRIMARY KEY, name TEXT, novice_lockpick_kit_money_cost_per_level INTEGER,
                            novice_lockpick_kit_gold_cost INTEGER, expert_lockpick_kit_money_cost_per_level INTEGER,
                            expert_lockpick_kit_gold_cost INTEGER, master_lockpick_kit_money_cost_per_level INTEGER,
                            master_lockpick_kit_gold_cost INTEGER, lockbox_id INTEGER,
                            is_lockbox_cooldown_cost_per_hour INTEGER, lockbox_cooldown_gold_cost INTEGER,
                            token_id INTEGER, welcome_header_1 TEXT, welcome_description_1 TEXT, help_description TEXT,
                            start_date REAL, duration_hours REAL, description TEXT);
CREATE TABLE event_loot_table (id INTEGER PRIMARY KEY, name TEXT, event_id INTEGER, is_available INTEGER,
                               start_date REAL, duration_hours REAL);
CREATE TABLE event_loot_popup (id INTEGER PRIMARY KEY, name TEXT, event_id INTEGER, event_base_cache_key TEXT,
                               popup_title TEXT, popup_subtitle TEXT, popup_description TEXT, button TEXT,
                               item_reward_json TEXT, action TEXT);

CREATE TABLE ui_strings (id INTEGER PRIMARY KEY, string TEXT, i18n_string TEXT);
INSERT INTO ui_strings VALUES (1, 'Attack', 'Attack');

CREATE TABLE resource_level_delta (id INTEGER, name TEXT, resource_type_id INTEGER, level INTEGER,
                                   output_rate REAL, is_depletable INTEGER, total_amount REAL,
                                   is_available INTEGER, world_id INTEGER);
