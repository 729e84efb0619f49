-- The game data the application bundle carries (version qv_20140521_0): the game's tables
-- (tools/gamedata/game_tables.sql) and this version's own rows.
INSERT INTO error VALUES
  (1, 'data version', 'GAME_DATA_VERSION', NULL, NULL, NULL, 'qv_20140521_0', 'Game data from the application bundle.', 'OK'),
  (2, 'max towns', 'BATTLE_FAILURE_MAX_TOWNS', NULL, NULL, NULL, 'Too many towns', 'You own as many towns as you can.', 'OK'),
  (20, 'report not found', 'BATTLE_REPORT_NOT_FOUND', NULL, NULL, NULL, 'Report not found', 'This battle report is no longer available.', 'OK'),
  (21, 'allied report not found', 'ALLIED_BATTLE_REPORT_NOT_FOUND', NULL, NULL, NULL, 'Report not found', 'This allied battle report is no longer available.', 'OK'),
  (3, 'leave guild', 'LEAVE_GUILD_WARNING', NULL, NULL, NULL, 'Leave guild?', 'You will lose your rank and your share of the guild bank.', 'Leave'),
  (4, 'server error', 'SERVER_ERROR', NULL, NULL, NULL, 'Server error', 'The server could not do that. Please try again.', 'OK'),
  (5, 'incomplete report', 'INCOMPLETE_BATTLE_REPORT', NULL, NULL, NULL, 'Incomplete report', 'Only a complete battle report can be replayed.', 'OK');
-- A picture the social network refused; a guild wall post holding a link.
INSERT INTO error VALUES
  (60, 'social post failed', 'FACEBOOK_POST_ERROR', NULL, NULL, NULL, 'Not posted', 'Your picture could not be posted. Please try again later.', 'OK'),
  (61, 'wall post with a link', 'GUILD_WALL_POST_HAS_LINK', NULL, NULL, NULL, 'Not posted', 'Links cannot be posted on the guild wall. Remove the link and post again.', 'OK');

-- The start-up popups' ranks, display order, levels and cooldowns, by popup name.
DELETE FROM login_popup_config;
INSERT INTO login_popup_config (id, name, type, contributes_to_limit, min_level, display_order, priority, cooldown_hours) VALUES
  (1, NULL, 'html', 1, 1, 1, 1, 24), (2, NULL, 'sale', 1, 3, 2, 2, 24), (3, NULL, 'limited_items', 1, 3, 3, 3, 12),
  (4, NULL, 'game_news', 0, 1, 4, 4, 24), (5, NULL, 'daily_reward', 0, 1, 0, 0, 0), (6, NULL, 'level_up', 0, 1, 0, 0, 0);

-- Six more unit types, so that a battle can field ten a side (ranged ones reach three times as far).
INSERT INTO unit (id, name, is_available, is_scout, unit_type_id, move_speed, attack_damage, health, capacity,
                  food_cost, gold_cost, iron_cost, money_cost, oil_cost, titanium_cost, uranium_cost, food_consumed,
                  seconds_to_train, building_rank_required, required_tech_id, display_order, base_cache_key,
                  plural, short_plural, description, short_description, range_type) VALUES
  (5, 'Grenadier', 1, 0, 1, 4, 18, 90, 15, 12, 0, 120, 60, 25, 0, 0, 1, 40, 1, 0, 5, 'grenadier', 'Grenadiers', 'Grenadiers', 'Throws far.', 'Infantry', 'indirect'),
  (6, 'Machine gunner', 1, 0, 1, 3, 14, 120, 10, 14, 0, 130, 70, 30, 0, 0, 1, 50, 1, 0, 6, 'machine_gunner', 'Machine gunners', 'Gunners', 'Holds the line.', 'Infantry', 'direct'),
  (7, 'Mortar team', 1, 0, 1, 2, 40, 70, 10, 20, 0, 200, 100, 40, 10, 0, 1.5, 90, 2, 0, 7, 'mortar_team', 'Mortar teams', 'Mortars', 'Lobs shells.', 'Infantry', 'indirect'),
  (8, 'Armoured car', 1, 0, 2, 6, 30, 250, 30, 30, 0, 300, 150, 120, 20, 0, 3, 180, 2, 0, 8, 'armoured_car', 'Armoured cars', 'Cars', 'Fast and armed.', 'Vehicle', 'direct'),
  (9, 'Artillery', 1, 0, 2, 1, 120, 200, 20, 50, 0, 500, 250, 200, 60, 10, 4, 360, 3, 0, 9, 'artillery', 'Artillery pieces', 'Guns', 'Hits hard from afar.', 'Vehicle', 'indirect'),
  (10, 'Rocket truck', 1, 0, 2, 3, 90, 180, 20, 45, 0, 450, 220, 180, 50, 10, 3.5, 300, 3, 0, 10, 'rocket_truck', 'Rocket trucks', 'Rockets', 'A salvo at a time.', 'Vehicle', 'indirect');
UPDATE unit SET in_store = 0, anim_rate = 12, max_range_damage_scale = 1, max_range_threshold_percent = 0,
                attack_range = CASE WHEN range_type = 'indirect' THEN 300 ELSE 100 END,
                battle_move_speed = CASE id WHEN 5 THEN 70 WHEN 6 THEN 60 WHEN 7 THEN 50 WHEN 8 THEN 120 WHEN 9 THEN 40 ELSE 60 END,
                building_attack_damage = attack_damage, damage_assigning_priority = id, damage_dealing_priority = id,
                food_sell_cost = 0, iron_sell_cost = 0, min_clan_size = 0, movement_priority = id, num_attack_frames = 8,
                num_walk_frames = 8, num_attackwalk_frames = 8, num_idle_frames = 4, oil_sell_cost = 0,
                pvp_payout_quantity = 0, range_increase = 0, unlock_level = 1, animation_type = 'standard', article = 'a',
                pvp_payout_type = 'none', launch_frames = '[3]', launch_offsets = '[[0, 12]]',
                attackwalk_launch_frames = '[3]', attackwalk_launch_offsets = '[[0, 12]]', is_launch_anim_looping = 0,
                anim_height = 64, anim_draw_height = 64, projectile_base_cache_key = 'bullet',
                launch_sound_base_cache_key = 'shot', is_launch_sound_looping = 0, attacker_offset_pixels = 0,
                defender_offset_pixels = 0, projectile = 'bullet', damage_soaking_scalar = 1, damage_soaking_exponent = 1
  WHERE id BETWEEN 5 AND 10;
