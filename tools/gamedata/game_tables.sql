-- The game's static tables and one small coherent game, shared by every game-data database the
-- build makes (the bundle's and each version the development server serves). A version's own
-- file adds the rows that tell the versions apart.

CREATE TABLE error (id INTEGER PRIMARY KEY, name TEXT, error_key TEXT, icon TEXT, action TEXT,
                    action_item_id TEXT, title TEXT, message TEXT, button TEXT);
-- The client's own checks on the map's and the buildings' menus (ids from 101; each version adds its own from 1).
INSERT INTO error VALUES
  (101, 'no more outposts', 'CAN_T_ESTABLISH_MORE_OUTPOSTS', NULL, NULL, NULL, 'No more outposts', 'You cannot establish any more outposts.', 'OK'),
  (102, 'teleport level', 'OUTPOST_TELEPORT_TOO_LOW_LEVEL', NULL, NULL, NULL, 'Level too low', 'You need level %1$d to teleport an outpost here.', 'OK'),
  (103, 'teleport closed', 'OUTPOST_TELEPORT_ABOVE_MAX_LEVEL', NULL, NULL, NULL, 'Teleport closed', 'No outpost can be teleported here yet.', 'OK'),
  (104, 'no incoming', 'NO_INCOMING_ARMIES', NULL, NULL, NULL, 'No armies', 'None of your armies is on its way here.', 'OK'),
  (105, 'no speed-up', 'BUILDING_NO_SPEEDUP_TYPE', NULL, NULL, NULL, 'No speed-up', 'Nothing this building does can be sped up.', 'OK'),
  (106, 'nothing running', 'BUILDING_NO_ACTION_IN_PROGRESS', NULL, NULL, NULL, 'Nothing to cancel', 'This building is not busy with anything.', 'OK'),
  (107, 'teleport too large', 'OUTPOST_TELEPORT_CANT_TP_2RING_TOWN', NULL, NULL, NULL, 'Outpost too large', 'Only an outpost of radius 1 can be teleported.', 'OK');
-- The speed-up menu's own check (ids from 140).
INSERT INTO error VALUES
  (140, 'no allies to help', 'NO_ALLIES_FOR_SPEEDUP_HELP', NULL, NULL, NULL, 'No alliance', 'Join an alliance to ask its members for help.', 'OK');
-- Reasons the client gives itself (a reply it cannot read, a cancelled request, a check made
-- before sending) and the refusals the development server answers with.
INSERT INTO error VALUES
  (110, 'bad response', 'BAD_RESPONSE', NULL, NULL, NULL, 'Connection problem', 'The server''s answer could not be read. Please try again.', 'OK'),
  (111, 'bad connection', 'BAD_CONNECTION', NULL, NULL, NULL, 'Connection lost', 'The request did not reach the server. Please try again.', 'OK'),
  (112, 'no data', 'NO_DATA', NULL, NULL, NULL, 'No game data', 'The server sent no game. Please try again.', 'OK'),
  (113, 'no result', 'NO_RESULT', NULL, NULL, NULL, 'No answer', 'The server gave no answer. Please try again.', 'OK'),
  (114, 'unknown reason', 'UNKNOWN_REASON', NULL, NULL, NULL, 'Connection problem', 'The game could not be loaded. Please try again.', 'OK'),
  (115, 'reward not ready', 'CLAIM_RANDOM_REWARD_NOT_READY', NULL, NULL, NULL, 'Not ready yet', 'Your crate cannot be collected yet. Come back when its time has run out.', 'OK'),
  (116, 'dismiss failed', 'COMMANDER_DISMISS_FAILED', NULL, NULL, NULL, 'Not dismissed', 'The commander could not be dismissed.', 'OK'),
  (117, 'name taken', 'NAME_TAKEN', NULL, NULL, NULL, 'Name taken', 'Another player already uses that name.', 'OK'),
  (118, 'not enough gold', 'NOT_ENOUGH_GOLD', NULL, NULL, NULL, 'Not enough gold', 'You do not have enough gold.', 'OK'),
  (119, 'not enough iron', 'INSUFFICIENT_IRON', NULL, NULL, NULL, 'Not enough iron', 'You do not have enough iron.', 'OK'),
  (120, 'not enough oil', 'INSUFFICIENT_OIL', NULL, NULL, NULL, 'Not enough oil', 'You do not have enough oil.', 'OK'),
  (121, 'not enough titanium', 'INSUFFICIENT_TITANIUM', NULL, NULL, NULL, 'Not enough titanium', 'You do not have enough titanium.', 'OK'),
  (122, 'not enough uranium', 'INSUFFICIENT_URANIUM', NULL, NULL, NULL, 'Not enough uranium', 'You do not have enough uranium.', 'OK'),
  (123, 'not enough money', 'INSUFFICIENT_MONEY', NULL, NULL, NULL, 'Not enough money', 'You do not have enough money.', 'OK'),
  (124, 'bad request', 'BAD_REQUEST', NULL, NULL, NULL, 'Request refused', 'The server refused the request.', 'OK'),
  (125, 'bad command', 'BAD_COMMAND', NULL, NULL, NULL, 'Request refused', 'The server did not understand the request.', 'OK'),
  (126, 'unknown command', 'UNKNOWN_COMMAND', NULL, NULL, NULL, 'Not available', 'The server does not offer this yet.', 'OK');
-- Training, research and army orders.
INSERT INTO error VALUES
  (171, 'invalid train amount', 'INVALID_TRAIN_UNIT_AMOUNT', NULL, NULL, NULL, 'Invalid amount', 'Choose how many units to train.', 'OK'),
  (172, 'no research lab', 'NEED_TO_BUILD_RESEARCH_LAB_FIRST', NULL, NULL, NULL, 'No research lab', 'Build a research lab first.', 'OK'),
  (173, 'destroyed lab', 'BUILDING_DESTROYED_CANNOT_UPGRADE', NULL, NULL, NULL, 'Building destroyed', 'Repair the building before you upgrade it.', 'OK'),
  (174, 'no commanders in town', 'NO_COMMANDERS_IN_TOWN', NULL, NULL, NULL, 'No commanders', 'No commander is at this base.', 'OK'),
  (175, 'no reserves or commanders', 'TOWN_HAS_NO_RESERVES_OR_COMMANDERS', NULL, NULL, NULL, 'Cannot send from here',
   'This base has no troops in reserve, or no commander to lead them.', 'OK'),
  (176, 'no reserves in town', 'NO_RESERVES_IN_TOWN', NULL, NULL, NULL, 'No troops', 'This base has no troops in reserve.', 'OK'),
  (177, 'invalid dismiss amount', 'INVALID_DISMISS_UNIT_AMOUNT', NULL, NULL, NULL, 'Invalid amount', 'Choose how many units to dismiss.', 'OK');

CREATE TABLE resource_level (id INTEGER PRIMARY KEY, name TEXT, resource_type_id INTEGER, level INTEGER,
                             output_rate REAL, is_depletable INTEGER, total_amount REAL, is_available INTEGER);
-- Resource types 1 to 7 at patch levels 0 to 3 (ids 1 to 4 are the first two types' levels 1 and 2).
INSERT INTO resource_level VALUES
  (1, 'Iron mine', 1, 1, 120, 0, 0, 1),
  (2, 'Iron mine II', 1, 2, 240, 0, 0, 1),
  (3, 'Oil well', 2, 1, 80, 1, 2500, 1),
  (4, 'Oil well II', 2, 2, 160, 1, 5000, 1);
INSERT INTO resource_level
  WITH RECURSIVE t(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM t WHERE x < 7),
                 l(y) AS (SELECT 0 UNION ALL SELECT y + 1 FROM l WHERE y < 3)
  SELECT 100 + 10 * x + y, 'Patch ' || x || '.' || y, x, y, CASE WHEN y = 0 THEN 1 ELSE 60 * y END,
         CASE WHEN x = 2 THEN 1 ELSE 0 END, CASE WHEN x = 2 THEN 2500 * y ELSE 0 END, 1
  FROM t, l WHERE NOT (x IN (1, 2) AND y IN (1, 2));

CREATE TABLE town_expansion (id INTEGER PRIMARY KEY, name TEXT, item_id INTEGER, quantity INTEGER,
                             num_towns INTEGER, resource_pack_multiplier REAL, is_available INTEGER);
INSERT INTO town_expansion VALUES
  (1, 'Second town', 0, 0, 2, 1.0, 1),
  (2, 'Third town', 501, 1, 3, 1.5, 1);

CREATE TABLE ui_strings (id INTEGER PRIMARY KEY, string TEXT, i18n_string TEXT);
INSERT INTO ui_strings VALUES
  (1, 'Attack', 'Attack'),
  (2, 'MILITARY', 'Military'), (3, 'RESOURCE', 'Resources'), (4, 'SPEEDUP', 'Speed-ups'),
  (5, 'ITEMS', 'Items'), (6, 'SPECIAL', 'Special'),
  (7, 'COMMON', 'Common'), (8, 'UNCOMMON', 'Uncommon'), (9, 'RARE', 'Rare'), (10, 'EPIC', 'Epic'),
  (11, 'ATTACK', 'ATTACK'), (12, 'REINFORCE', 'REINFORCE'), (13, 'TRANSFER', 'TRANSFER'), (14, 'ESTABLISH', 'ESTABLISH'),
  (15, 'YOU ARE OCCUPYING THIS BASE!', 'YOU ARE OCCUPYING THIS BASE!'), (16, '%1$s Patch', '%1$s Patch'),
  (17, 'LEVEL %1$d', 'Level %1$d');

CREATE TABLE resource_level_delta (id INTEGER, name TEXT, resource_type_id INTEGER, level INTEGER,
                                   output_rate REAL, is_depletable INTEGER, total_amount REAL,
                                   is_available INTEGER, world_id INTEGER);

-- Items ------------------------------------------------------------------------------------------

CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, in_store INTEGER, in_guild_store INTEGER, is_available INTEGER,
                   is_buyable INTEGER, is_consumable INTEGER, is_limited INTEGER, is_loot INTEGER,
                   is_requestable INTEGER, is_streamable INTEGER, is_special INTEGER, is_guild_donatable INTEGER,
                   show_description_ltq_event INTEGER, consume_chance REAL, speedup_per REAL, attack INTEGER,
                   bonus INTEGER, defense INTEGER, display_order INTEGER, effective_level INTEGER,
                   full_repair_money_cost INTEGER, gold_cost INTEGER, buff_id INTEGER, max_durability INTEGER,
                   min_clan_size INTEGER, pvp_bonus_attack INTEGER, pvp_bonus_defense INTEGER, speedup_abs INTEGER,
                   unlock_level INTEGER, duration INTEGER, action_type TEXT, armor_bottom_outfit TEXT,
                   armor_hat_outfit TEXT, armor_mask_outfit TEXT, armor_top_outfit TEXT, article TEXT,
                   base_cache_key TEXT, building_type_ids TEXT, loot_base_cache_key TEXT, speedup_type TEXT,
                   type TEXT, expiration_date REAL, start_date REAL, energy_per REAL, exp_per REAL, exp_abs REAL,
                   bonus_points_abs REAL, morale_abs REAL, store_category TEXT, display_name TEXT,
                   description TEXT, plural TEXT, limited_ui_title TEXT, limited_ui_subtitle TEXT,
                   limited_ui_tab_text TEXT, sale_ui_title TEXT, sale_ui_subtitle TEXT, subtype TEXT);
-- Columns most rows leave at their defaults are set by the updates below.
INSERT INTO item (id, name, type, display_name, description, plural, base_cache_key, in_store, is_available,
                  gold_cost, display_order, buff_id, store_category) VALUES
  (101, 'attack_boost', 'military', 'Attack boost', 'Raises the attack of your units.', 'Attack boosts', 'attack_boost', 1, 1, 50, 1, 1, 'military'),
  (102, 'iron_pack', 'resource', 'Iron pack', 'Gives {amount} iron.', 'Iron packs', 'iron_pack', 1, 1, 20, 2, 0, 'resource'),
  (103, 'commander_crate', 'commandercrate', 'Commander crate', 'Holds a commander.', 'Commander crates', 'commander_crate', 1, 1, 200, 3, 0, 'military'),
  (104, 'speedup_5m', 'speedup', '5 minute speed-up', 'Cuts 5 minutes.', '5 minute speed-ups', 'speedup_5m', 1, 1, 5, 4, 0, 'speedup'),
  (105, 'speedup_research', 'speedup', 'Research speed-up', 'Halves a research.', 'Research speed-ups', 'speedup_research', 1, 1, 30, 5, 0, 'speedup'),
  (106, 'speedup_training', 'speedup', 'Training speed-up', 'Halves a training.', 'Training speed-ups', 'speedup_training', 1, 1, 30, 6, 0, 'speedup'),
  (107, 'item_crate', 'itemcrate', 'Item crate', 'Holds items.', 'Item crates', 'item_crate', 1, 1, 100, 7, 0, 'items'),
  (108, 'name_change', 'items', 'Name change', 'Renames your town.', 'Name changes', 'name_change', 1, 1, 100, 8, 0, 'items'),
  (109, 'xp_manual', 'commanderconsumable', 'Field manual', 'Gives a commander 500 experience.', 'Field manuals', 'xp_manual', 1, 1, 10, 9, 0, 'military'),
  (110, 'energy_drink', 'commanderconsumable', 'Energy ration', 'Restores half a commander''s energy.', 'Energy rations', 'energy_drink', 1, 1, 10, 10, 0, 'military'),
  (111, 'star_shard', 'commanderconsumable', 'Star shard', 'Gives a commander 10 bonus points.', 'Star shards', 'star_shard', 0, 1, 0, 11, 0, 'military'),
  (112, 'shield', 'baseconsumable', 'Shield', 'Protects your base for 8 hours.', 'Shields', 'shield', 1, 1, 80, 12, 0, 'items'),
  (113, 'production_boost', 'playerconsumable', 'Production boost', 'Raises resource output.', 'Production boosts', 'production_boost', 1, 1, 60, 13, 9, 'items'),
  (121, 'morale_flag', 'baseconsumable', 'Morale flag', 'Raises a base''s morale by 10.', 'Morale flags', 'morale_flag', 1, 1, 25, 17, 0, 'items'),
  (122, 'morale_parade', 'baseconsumable', 'Victory parade', 'Raises a base''s morale by 25.', 'Victory parades', 'morale_parade', 1, 1, 60, 18, 0, 'items'),
  (115, 'experience_tome', 'playerconsumable', 'Experience tome', 'Gives you 1000 experience.', 'Experience tomes', 'experience_tome', 0, 1, 40, 15, 0, 'items'),
  (114, 'outpost_teleport', 'outpostteleport', 'Outpost teleport', 'Moves an outpost.', 'Outpost teleports', 'outpost_teleport', 1, 1, 150, 14, 0, 'items'),
  (116, 'founders_pack', 'items', 'Founder''s pack', 'Only for a while.', 'Founder''s packs', 'founders_pack', 1, 1, 500, 16, 0, 'special'),
  (501, 'town_charter', 'items', 'Town charter', 'Lets you found a third town.', 'Town charters', 'town_charter', 0, 1, 0, 20, 0, 'items'),
  (610, 'lockbox', 'lockbox', 'Lockbox', 'Open it with a lockpick kit.', 'Lockboxes', 'lockbox', 0, 1, 0, 30, 0, 'items'),
  (611, 'lockbox_token', 'items', 'Lockbox token', 'Counts towards lockbox prizes.', 'Lockbox tokens', 'lockbox_token', 0, 1, 0, 31, 0, 'items'),
  (620, 'concrete', 'items', 'Concrete', 'Builds and upgrades the alliance''s war fortifications.', 'Concrete', 'concrete', 0, 1, 0, 32, 0, 'items');
UPDATE item SET is_buyable = 1, is_consumable = 1, is_loot = 1, is_requestable = 0, is_streamable = 0,
                is_guild_donatable = 0, show_description_ltq_event = 0, consume_chance = 1, speedup_per = 0,
                attack = 0, bonus = 0, defense = 0, effective_level = 0, full_repair_money_cost = 0,
                max_durability = 0, min_clan_size = 0, pvp_bonus_attack = 0, pvp_bonus_defense = 0, speedup_abs = 0,
                unlock_level = 1, duration = 0, is_limited = 0, is_special = 0, in_guild_store = 0,
                expiration_date = 0, start_date = 0, energy_per = 0, exp_per = 0, exp_abs = 0, bonus_points_abs = 0,
                morale_abs = 0, speedup_type = 'none', article = 'a', loot_base_cache_key = base_cache_key,
                armor_bottom_outfit = '', armor_hat_outfit = '', armor_mask_outfit = '', armor_top_outfit = '',
                limited_ui_title = '', limited_ui_subtitle = '', limited_ui_tab_text = '', sale_ui_title = '',
                sale_ui_subtitle = '';
UPDATE item SET in_guild_store = 1, is_guild_donatable = 1 WHERE id IN (101, 102);
UPDATE item SET speedup_type = 'absolute', speedup_abs = 300, action_type = '[construct, upgrade, repair]',
                building_type_ids = '[1, 2, 3, 4, 5, 6, 7, 8]' WHERE id = 104;
UPDATE item SET speedup_type = 'percentage', speedup_per = 0.5, action_type = '[research]', building_type_ids = '[2]' WHERE id = 105;
UPDATE item SET speedup_type = 'percentage', speedup_per = 0.5, action_type = '[unittrain]' WHERE id = 106;
UPDATE item SET exp_abs = 500 WHERE id = 109;
UPDATE item SET morale_abs = 10 WHERE id = 121;
UPDATE item SET morale_abs = 25 WHERE id = 122;
-- Percent values are whole percents, as the boost menu shows them.
UPDATE item SET energy_per = 50 WHERE id = 110;
UPDATE item SET bonus_points_abs = 10 WHERE id = 111;
UPDATE item SET subtype = 'concrete' WHERE id = 620;
-- Offered from 2014 for 700 000 hours (past 2100): the window in seconds needs more than 32 bits.
UPDATE item SET is_limited = 1, is_special = 1, start_date = 1400000000, duration = 700000,
                limited_ui_title = 'Founder''s pack', limited_ui_subtitle = 'While it lasts',
                limited_ui_tab_text = 'Limited' WHERE id = 116;
UPDATE item SET sale_ui_title = 'Sale!', sale_ui_subtitle = 'Attack boosts for less' WHERE id = 101;

CREATE TABLE item_sale (id INTEGER PRIMARY KEY, name TEXT, item_id INTEGER, sale_gold_cost INTEGER,
                        sale_start_time REAL, sale_duration_hours INTEGER);
INSERT INTO item_sale VALUES (1, 'Attack boost sale', 101, 40, 1400000000, 700000);

CREATE TABLE item_quantity_price (id INTEGER PRIMARY KEY, name TEXT, item_id INTEGER, current_quantity INTEGER,
                                  iron_cost REAL, oil_cost REAL, money_cost REAL, food_cost REAL,
                                  uranium_cost REAL, titanium_cost REAL, item_requirement TEXT);
INSERT INTO item_quantity_price VALUES
  (1, 'Attack boost 1', 101, 0, 1000, 1000, 500, 200, 0, 0, NULL),
  (2, 'Attack boost 2', 101, 1, 2000, 2000, 1000, 400, 0, 0, '{"611": 1}'),
  (3, 'Attack boost 3', 101, 2, 4000, 4000, 2000, 800, 100, 100, '{"611": 2}');

CREATE TABLE instant_speedup_cost (id INTEGER PRIMARY KEY, name TEXT, cost INTEGER, min_cost INTEGER, max_cost INTEGER);
INSERT INTO instant_speedup_cost VALUES
  (1, 'Up to an hour', 5, 1, 60),
  (2, 'Up to two hours', 10, 61, 120),
  (3, 'Up to a day', 50, 121, 1440),
  (4, 'Longer', 200, 1441, 2147483647);

-- Units, techs and buffs ---------------------------------------------------------------------------

CREATE TABLE unit_type (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, plural TEXT);
INSERT INTO unit_type VALUES (1, 'Infantry', 1, 'Infantry'), (2, 'Vehicle', 1, 'Vehicles');

CREATE TABLE unit (id INTEGER PRIMARY KEY, name TEXT, in_store INTEGER, is_available INTEGER, is_scout INTEGER,
                   anim_rate REAL, max_range_damage_scale REAL, max_range_threshold_percent REAL, move_speed REAL,
                   attack_damage INTEGER, attack_range INTEGER, battle_move_speed INTEGER,
                   building_attack_damage INTEGER, building_rank_required INTEGER, capacity INTEGER,
                   damage_assigning_priority INTEGER, damage_dealing_priority INTEGER, display_order INTEGER,
                   food_consumed REAL, food_cost INTEGER, food_sell_cost INTEGER, gold_cost INTEGER, health INTEGER,
                   iron_cost INTEGER, iron_sell_cost INTEGER, min_clan_size INTEGER, money_cost INTEGER,
                   movement_priority INTEGER, num_attack_frames INTEGER, num_walk_frames INTEGER,
                   num_attackwalk_frames INTEGER, num_idle_frames INTEGER, oil_cost INTEGER, oil_sell_cost INTEGER,
                   pvp_payout_quantity INTEGER, range_increase INTEGER, required_tech_id INTEGER,
                   seconds_to_train INTEGER, titanium_cost INTEGER, unit_type_id INTEGER, unlock_level INTEGER,
                   uranium_cost INTEGER, animation_type TEXT, article TEXT, base_cache_key TEXT, description TEXT,
                   short_description TEXT, plural TEXT, short_plural TEXT, pvp_payout_type TEXT, range_type TEXT,
                   launch_frames TEXT, launch_offsets TEXT, attackwalk_launch_frames TEXT,
                   attackwalk_launch_offsets TEXT, is_launch_anim_looping INTEGER, anim_height REAL,
                   anim_draw_height REAL, projectile_base_cache_key TEXT, launch_sound_base_cache_key TEXT,
                   is_launch_sound_looping INTEGER, attacker_offset_pixels REAL, defender_offset_pixels REAL,
                   projectile TEXT, explosion_offset TEXT, payload TEXT, damage_soaking_scalar REAL,
                   damage_soaking_exponent REAL);
INSERT INTO unit (id, name, is_available, is_scout, unit_type_id, move_speed, attack_damage, health, capacity,
                  food_cost, gold_cost, iron_cost, money_cost, oil_cost, titanium_cost, uranium_cost, food_consumed,
                  seconds_to_train, building_rank_required, required_tech_id, display_order, base_cache_key,
                  plural, short_plural, description, short_description, range_type) VALUES
  (1, 'Rifleman', 1, 0, 1, 4, 10, 100, 20, 10, 0, 105, 50, 20, 0, 0, 1, 30, 1, 0, 1, 'rifleman', 'Riflemen', 'Rifles', 'Cheap and quick.', 'Infantry', 'direct'),
  (2, 'Sniper', 1, 0, 1, 3, 30, 60, 10, 15, 0, 150, 80, 30, 10, 0, 1.5, 60, 2, 1, 2, 'sniper', 'Snipers', 'Snipers', 'Hits from afar.', 'Infantry', 'indirect'),
  (3, 'Tank', 1, 0, 2, 2, 80, 500, 50, 40, 0, 400, 200, 150, 50, 10, 4, 300, 3, 2, 3, 'tank', 'Tanks', 'Tanks', 'Slow and strong.', 'Vehicle', 'direct'),
  (4, 'Scout car', 1, 1, 2, 8, 5, 80, 5, 20, 0, 100, 60, 80, 0, 0, 2, 45, 1, 0, 4, 'scout_car', 'Scout cars', 'Scouts', 'Sees far.', 'Vehicle', 'direct');
UPDATE unit SET in_store = 0, anim_rate = 12, max_range_damage_scale = 1, max_range_threshold_percent = 0,
                attack_range = 100, battle_move_speed = CASE id WHEN 1 THEN 80 WHEN 2 THEN 60 WHEN 3 THEN 50 ELSE 150 END,
                building_attack_damage = attack_damage,
                damage_assigning_priority = id, damage_dealing_priority = id, food_sell_cost = 0, iron_sell_cost = 0,
                min_clan_size = 0, movement_priority = id, num_attack_frames = 8, num_walk_frames = 8,
                num_attackwalk_frames = 8, num_idle_frames = 4, oil_sell_cost = 0, pvp_payout_quantity = 0,
                range_increase = 0, unlock_level = 1, animation_type = 'standard', article = 'a',
                pvp_payout_type = 'none', launch_frames = '[3]', launch_offsets = '[[0, 12]]',
                attackwalk_launch_frames = '[3]', attackwalk_launch_offsets = '[[0, 12]]', is_launch_anim_looping = 0,
                anim_height = 64, anim_draw_height = 64, projectile_base_cache_key = 'bullet',
                launch_sound_base_cache_key = 'shot', is_launch_sound_looping = 0, attacker_offset_pixels = 0,
                defender_offset_pixels = 0, projectile = 'bullet', damage_soaking_scalar = 1, damage_soaking_exponent = 1;
UPDATE unit SET explosion_offset = '[0, 8]', payload = '{"splash": 1}' WHERE id = 3;

CREATE TABLE tech (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, tech_category INTEGER, money_cost INTEGER,
                   buff_percent REAL, type TEXT, hours_to_research REAL, min_building_level INTEGER,
                   completion_text TEXT, display_name TEXT, description_text TEXT, display_order INTEGER,
                   base_cache_key TEXT, type_id INTEGER, unlock_text TEXT);
INSERT INTO tech VALUES
  (1, 'ballistics', 1, 1, 1000, 0.1, 'damage', 1, 1, 'Ballistics researched.', 'Ballistics', 'Infantry deal more damage.', 1, 'ballistics', 1, 'Unlocks snipers.'),
  (2, 'armor_plating', 1, 2, 2000, 0.15, 'health', 2.5, 2, 'Armor plating researched.', 'Armor plating', 'Vehicles take more damage.', 2, 'armor_plating', 2, 'Unlocks tanks.'),
  (3, 'logistics', 1, 4, 4000, 0.2, 'capacity', 6, 3, 'Logistics researched.', 'Logistics', 'Every unit carries more.', 3, 'logistics', 0, '');

CREATE TABLE tech_tree (id INTEGER PRIMARY KEY, name TEXT, tech_id INTEGER, dependent_tech_id INTEGER);
INSERT INTO tech_tree VALUES (1, NULL, 2, 1), (2, NULL, 3, 1), (3, NULL, 3, 2);

CREATE TABLE buff (id INTEGER PRIMARY KEY, name TEXT, max_stack_count INTEGER, value REAL, target_type TEXT,
                   base_cache_key TEXT, display_order INTEGER, duration_hours INTEGER, effect_type TEXT,
                   value_type TEXT, display_name TEXT, effect_type_name TEXT);
INSERT INTO buff VALUES
  (1, 'infantry_attack', 1, 0.1, 'player', 'attack_boost', 1, 24, 'unit_attack_damage_bonus', 'PercentIncrease', 'Infantry attack', 'Attack'),
  (2, 'tank_health', 1, 0.2, 'player', 'health_boost', 2, 24, 'unit_health_bonus', 'PercentIncrease', 'Tank armour', 'Health'),
  (3, 'march', 1, 0.25, 'player', 'march', 3, 12, 'unit_travel_speed_bonus', 'PercentIncrease', 'Forced march', 'Travel speed'),
  (4, 'allied_march', 1, 0.25, 'guild', 'allied_march', 4, 12, 'allied_unit_travel_speed_bonus', 'PercentIncrease', 'Allied march', 'Reinforcement speed'),
  (5, 'cheap_training', 1, 0.1, 'player', 'cheap_training', 5, 0, 'unit_training_cost_reduction', 'PercentDecrease', 'Drill sergeants', 'Training cost'),
  (6, 'fast_training', 1, 0.2, 'player', 'fast_training', 6, 24, 'unit_training_time_reduction', 'PercentDecrease', 'Boot camp', 'Training time'),
  (7, 'cheap_building', 1, 0.1, 'guild', 'cheap_building', 7, 0, 'building_cost_reduction', 'PercentDecrease', 'Guild engineers', 'Building cost'),
  (8, 'fast_building', 1, 0.2, 'player', 'fast_building', 8, 24, 'building_time_reduction', 'PercentDecrease', 'Work crews', 'Building time'),
  (9, 'iron_output', 1, 0.25, 'player', 'production_boost', 9, 24, 'resource_production_bonus', 'PercentIncrease', 'Iron rush', 'Production'),
  (10, 'fuel_saving', 1, 0.1, 'player', 'fuel_saving', 10, 24, 'resource_consumption_reduction', 'PercentDecrease', 'Fuel saving', 'Power use'),
  (11, 'bigger_armies', 1, 0.5, 'player', 'bigger_armies', 11, 0, 'max_deployed_army_size', 'PercentIncrease', 'Field command', 'Army size'),
  (12, 'short_march', 1, 0.10, 'player', 'march', 12, 12, 'unit_travel_speed_bonus', 'PercentIncrease', 'Short march', 'Travel speed');

CREATE TABLE buff_req (id INTEGER PRIMARY KEY, name TEXT, buff_id INTEGER, value INTEGER, type TEXT);
INSERT INTO buff_req VALUES (1, NULL, 1, 1, 'unit_type_id'), (2, NULL, 2, 3, 'unit_id'), (3, NULL, 9, 1, 'resource_type_id');

-- Player levels 1 to 50: level n starts at 100 n (n - 1) / 2 experience and needs 100 n more.
CREATE TABLE level (id INTEGER PRIMARY KEY, name TEXT, exp_increment INTEGER, exp_total INTEGER, level INTEGER,
                    item_reward_list TEXT);
INSERT INTO level (id, name, exp_increment, exp_total, level, item_reward_list)
  WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50)
  SELECT x, 'Level ' || x, 100 * x, 50 * x * (x - 1), x,
         CASE WHEN x % 5 = 0 THEN '{"102": ' || (x / 5) || ', "104": 1}' ELSE NULL END FROM n;

-- Loot ---------------------------------------------------------------------------------------------

CREATE TABLE loot (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, loot_group_id INTEGER, loot_id INTEGER,
                   loot_weight INTEGER, quantity INTEGER, loot_type TEXT, tag TEXT);
CREATE TABLE loot_table (id INTEGER PRIMARY KEY, name TEXT, attacker_min_level INTEGER, defender_min_level INTEGER,
                         is_available INTEGER, attacker_max_level INTEGER, building_upgrade_level INTEGER,
                         defender_max_level INTEGER, loot_group_id INTEGER, source_id INTEGER, action_type TEXT,
                         building_type TEXT);
INSERT INTO loot_table VALUES
  (1, 'Commander crate', 0, 0, 1, 0, 0, 0, 40, 103, 'crate', NULL),
  (2, 'Item crate', 0, 0, 1, 0, 0, 0, 42, 107, 'crate', NULL);
CREATE TABLE lockbox_loot_table (id INTEGER PRIMARY KEY, name TEXT, lockbox_id INTEGER, min_tokens_required INTEGER,
                                 loot_group_id INTEGER);
INSERT INTO lockbox_loot_table VALUES (1, 'Lockbox', 610, 0, 41), (2, 'Lockbox, ten tokens', 610, 10, 43);
CREATE TABLE loot_group (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, min_resources_killed INTEGER,
                         probability_divisor INTEGER, max_probability REAL, min_probability REAL);
INSERT INTO loot_group VALUES
  (40, 'Commander crate', 1, 0, 1, 1, 1), (41, 'Lockbox', 1, 0, 1, 1, 1),
  (42, 'Item crate', 1, 0, 1, 1, 1), (43, 'Lockbox with tokens', 1, 0, 1, 1, 1);
INSERT INTO loot VALUES
  (10, 'Iron packs', 1, 41, 102, 60, 5, 'item', 'Common'),
  (11, 'Speed-ups', 1, 41, 104, 30, 3, 'item', 'Uncommon'),
  (12, 'Shield', 1, 41, 112, 9, 1, 'item', 'Rare'),
  (13, 'Founder''s pack', 1, 41, 116, 1, 1, 'item', 'Epic'),
  (20, 'Iron packs', 1, 42, 102, 70, 10, 'item', 'Common'),
  (21, 'Name change', 1, 42, 108, 30, 1, 'item', 'Uncommon'),
  (30, 'Shields', 1, 43, 112, 100, 2, 'item', 'Rare');

-- Events -------------------------------------------------------------------------------------------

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

-- Resources and buildings ----------------------------------------------------------------------------

CREATE TABLE resource_type (id INTEGER PRIMARY KEY, name TEXT, display_name TEXT, base_cache_key TEXT, is_available INTEGER);
INSERT INTO resource_type VALUES
  (1, 'iron', 'Iron', 'iron', 1), (2, 'oil', 'Oil', 'oil', 1), (3, 'titanium', 'Titanium', 'titanium', 1),
  (4, 'uranium', 'Uranium', 'uranium', 1), (5, 'money', 'Money', 'money', 1), (6, 'food', 'Power', 'power', 1),
  (7, 'gold', 'Gold', 'gold', 1);

CREATE TABLE building_type (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, max_ownable_base INTEGER);
INSERT INTO building_type VALUES
  (1, 'unit', 1, 2), (2, 'research', 1, 1), (3, 'harvesting', 1, 6), (4, 'storage', 1, 2),
  (5, 'defense', 1, 4), (6, 'capital', 1, 1), (7, 'battledist', 1, 1), (8, 'sensor', 1, 1);

CREATE TABLE building (id INTEGER PRIMARY KEY, name TEXT, base_cache_key TEXT, destroyed_base_cache_key TEXT,
                       construction_base_cache_key TEXT, base_cache_key_with_patch TEXT,
                       destroyed_base_cache_key_with_patch TEXT, construction_base_cache_key_with_patch TEXT,
                       building_type_id INTEGER, unlock_level INTEGER, money_cost INTEGER, gold_cost INTEGER,
                       oil_cost INTEGER, iron_cost INTEGER, uranium_cost INTEGER, titanium_cost INTEGER,
                       food_cost INTEGER, max_ownable INTEGER, max_upgrade_rank INTEGER, display_order INTEGER,
                       is_available INTEGER, in_store INTEGER, resource_type_id INTEGER, description TEXT,
                       short_description TEXT);
INSERT INTO building (id, name, base_cache_key, building_type_id, resource_type_id, money_cost, iron_cost, oil_cost,
                      max_ownable, display_order, in_store, description, short_description) VALUES
  (12001, 'Barracks', 'barracks', 1, 0, 500, 300, 100, 2, 2, 1, 'Trains your units.', 'Trains units'),
  (12002, 'Laboratory', 'laboratory', 2, 0, 800, 400, 200, 1, 3, 1, 'Researches techs.', 'Research'),
  (12003, 'Iron mine', 'iron_mine', 3, 1, 200, 0, 50, 6, 4, 1, 'Mines iron from a patch.', 'Mines iron'),
  (12004, 'Warehouse', 'warehouse', 4, 0, 300, 200, 0, 2, 5, 1, 'Stores and protects resources.', 'Storage'),
  (12005, 'Headquarters', 'headquarters', 6, 5, 0, 0, 0, 1, 1, 0, 'The heart of your town.', 'Headquarters'),
  (12006, 'Bunker', 'bunker', 5, 0, 400, 400, 100, 4, 6, 1, 'Shoots at attackers.', 'Defense'),
  (12007, 'Artillery range', 'artillery_range', 7, 0, 600, 300, 300, 1, 7, 1, 'Starts battles further out.', 'Battle distance'),
  (12008, 'Sensor tower', 'sensor_tower', 8, 0, 600, 200, 400, 1, 8, 1, 'Warns of incoming armies.', 'Sensor');
UPDATE building SET destroyed_base_cache_key = base_cache_key || '_destroyed',
                    construction_base_cache_key = base_cache_key || '_construction',
                    base_cache_key_with_patch = base_cache_key || '_patch',
                    destroyed_base_cache_key_with_patch = base_cache_key || '_patch_destroyed',
                    construction_base_cache_key_with_patch = base_cache_key || '_patch_construction',
                    unlock_level = 1, gold_cost = 0, uranium_cost = 0, titanium_cost = 0, food_cost = 0,
                    max_upgrade_rank = 3, is_available = 1;

CREATE TABLE building_level (id INTEGER PRIMARY KEY, name TEXT, building_id INTEGER, building_type_id INTEGER,
                             upgrade_rank INTEGER, health INTEGER, health_hourly_regen_rate REAL, max_armies INTEGER,
                             max_allied_armies INTEGER, max_commanders INTEGER, max_deployed_army_size INTEGER,
                             max_morale_amount REAL, money_cost INTEGER, gold_cost INTEGER, oil_cost INTEGER,
                             iron_cost INTEGER, uranium_cost INTEGER, titanium_cost INTEGER, food_cost INTEGER,
                             money_sell_cost INTEGER, oil_sell_cost INTEGER, iron_sell_cost INTEGER,
                             uranium_sell_cost INTEGER, titanium_sell_cost INTEGER, food_sell_cost INTEGER,
                             iron_storage_amount INTEGER, oil_storage_amount INTEGER, titanium_storage_amount INTEGER,
                             uranium_storage_amount INTEGER, money_storage_amount INTEGER, food_storage_amount INTEGER,
                             destroyed_food_storage_amount INTEGER, destroyed_iron_storage_amount INTEGER,
                             destroyed_money_storage_amount INTEGER, destroyed_oil_storage_amount INTEGER,
                             destroyed_titanium_storage_amount INTEGER, destroyed_uranium_storage_amount INTEGER,
                             iron_protected_amount INTEGER, oil_protected_amount INTEGER,
                             titanium_protected_amount INTEGER, uranium_protected_amount INTEGER,
                             money_protected_amount INTEGER, food_protected_amount INTEGER, hours_to_repair REAL,
                             hours_to_demolish REAL, hours_to_upgrade REAL, is_available INTEGER, output_rate REAL,
                             destroyed_output_rate REAL, defense_damage INTEGER, defense_target_type INTEGER,
                             battle_start_dist INTEGER, sensor_time_radius INTEGER, unit_slots INTEGER, description TEXT);
-- Ranks 1 to 3 of every building: id = building id * 10 + rank.
INSERT INTO building_level
  WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM r WHERE k < 3)
  SELECT b.id * 10 + k, b.name || ' ' || k, b.id, b.building_type_id, k, 1000 * k, 100 * k,
         CASE WHEN b.id = 12005 THEN k + 1 ELSE 0 END, CASE WHEN b.id = 12005 THEN k ELSE 0 END,
         CASE WHEN b.id = 12005 THEN k + 1 ELSE 0 END, CASE WHEN b.id = 12005 THEN 100 * k ELSE 0 END,
         CASE WHEN b.id = 12005 THEN 100 ELSE 0 END,
         b.money_cost * k, 0, b.oil_cost * k, b.iron_cost * k, 0, 0, 10 * k,
         b.money_cost * k / 2, b.oil_cost * k / 2, b.iron_cost * k / 2, 0, 0, 5 * k,
         s.v * k, s.v * k, s.v * k, s.v * k, s.v * k, s.v * k,
         s.v * k / 2, s.v * k / 2, s.v * k / 2, s.v * k / 2, s.v * k / 2, s.v * k / 2,
         s.v * k / 4, s.v * k / 4, s.v * k / 4, s.v * k / 4, s.v * k / 4, s.v * k / 4,
         0.5 * k, 0.25 * k, 1.0 * k, 1,
         CASE WHEN b.resource_type_id > 0 THEN 2.5 * k ELSE 0 END, CASE WHEN b.resource_type_id > 0 THEN 1.0 * k ELSE 0 END,
         CASE WHEN b.building_type_id = 5 THEN 50 * k ELSE 0 END, CASE WHEN b.building_type_id = 5 THEN 1 ELSE 0 END,
         CASE WHEN b.building_type_id = 7 THEN k ELSE 0 END, CASE WHEN b.building_type_id = 8 THEN 30 * k ELSE 0 END,
         CASE WHEN b.building_type_id = 1 THEN k ELSE 0 END, 'Rank ' || k || ' of the ' || b.name || '.'
  FROM building b, r,
       (SELECT id, CASE WHEN building_type_id = 4 THEN 10000 WHEN building_type_id = 6 THEN 5000 ELSE 0 END AS v FROM building) s
  WHERE s.id = b.id;

-- Commanders and their gear --------------------------------------------------------------------------

CREATE TABLE commander (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, unlock_level INTEGER, base_cache_key TEXT);
INSERT INTO commander VALUES (1, 'General Hart', 1, 1, 'general_hart'), (2, 'Captain Vale', 1, 5, 'captain_vale'),
                             (3, 'Sergeant Cole', 1, 0, 'sergeant_cole');

CREATE TABLE commander_level (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, exp_increment INTEGER,
                              exp_total INTEGER, level INTEGER);
INSERT INTO commander_level
  WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30)
  SELECT x, 'Level ' || x, 1, 200 * x, 100 * x * (x - 1), x FROM n;

CREATE TABLE commander_tier_stat (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, base_damage INTEGER,
                                  base_health INTEGER, base_leadership INTEGER, commander_id INTEGER, max_energy INTEGER,
                                  max_level INTEGER, tier INTEGER, min_possible_max_bonus_points INTEGER,
                                  max_possible_max_bonus_points INTEGER);
INSERT INTO commander_tier_stat
  WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3),
                 t(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM t WHERE y < 3)
  SELECT 10 * x + y, NULL, 1, 10 * y + x, 20 * y + x, 5 * y + x, x, 100, 10 * y, y, 20 * y, 40 * y FROM c, t;

CREATE TABLE commander_trait_condensed (id INTEGER PRIMARY KEY, name TEXT, commander_id INTEGER, max_bonus_points INTEGER,
                                        is_available INTEGER, trait1_name TEXT, trait1_boost_type TEXT,
                                        trait1_unit_type_id INTEGER, trait1_starting_percent_boost INTEGER,
                                        trait1_increment INTEGER, trait1_final_percent_boost INTEGER, trait2_name TEXT,
                                        trait2_boost_type TEXT, trait2_unit_type_id INTEGER,
                                        trait2_starting_percent_boost INTEGER, trait2_increment INTEGER,
                                        trait2_final_percent_boost INTEGER, trait3_name TEXT, trait3_boost_type TEXT,
                                        trait3_unit_type_id INTEGER, trait3_starting_percent_boost INTEGER,
                                        trait3_increment INTEGER, trait3_final_percent_boost INTEGER);
INSERT INTO commander_trait_condensed VALUES
  (1, NULL, 1, 120, 1, 'Infantry deal $% more damage', 'damage', 1, 5, 5, 25, 'Vehicles take $% less damage', 'health', 2, 5, 5, 25,
   'Armies march $% faster', 'speed', 0, 2, 2, 10),
  (2, NULL, 2, 80, 1, 'Vehicles deal $% more damage', 'damage', 2, 5, 5, 20, NULL, NULL, 0, 0, 0, 0, NULL, NULL, 0, 0, 0, 0);

CREATE TABLE commander_with_stats (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, bonus_points_max INTEGER,
                                   bonus_points_min INTEGER, commander_id INTEGER, level INTEGER, tier INTEGER);
INSERT INTO commander_with_stats VALUES (900, 'Veteran general', 1, 100, 60, 1, 10, 3),
                                        (902, 'Recruit sergeant', 1, 20, 0, 3, 1, 1);

CREATE TABLE commander_gear (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, base_cache_key TEXT);
INSERT INTO commander_gear VALUES (1, 'Helmet', 1, 'helmet'), (2, 'Field boots', 1, 'field_boots');
CREATE TABLE commander_gear_level (id INTEGER PRIMARY KEY, name TEXT, commander_gear_id INTEGER, level INTEGER,
                                   money_cost INTEGER, damage_boost INTEGER, health_boost INTEGER,
                                   leadership_boost INTEGER, item_req_json TEXT, is_available INTEGER);
INSERT INTO commander_gear_level
  WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < 2),
                 l(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM l WHERE y < 3)
  SELECT 10 * x + y, NULL, x, y, 1000 * y, CASE WHEN x = 1 THEN 5 * y ELSE 0 END, 5 * y,
         CASE WHEN x = 2 THEN 2 * y ELSE 0 END, '{"108": ' || y || '}', 1 FROM g, l;
CREATE TABLE commander_gear_rank (id INTEGER PRIMARY KEY, name TEXT, commander_gear_id INTEGER, rank INTEGER,
                                  money_cost INTEGER, damage_boost INTEGER, health_boost INTEGER,
                                  leadership_boost INTEGER, item_id INTEGER, is_available INTEGER,
                                  min_success_chance INTEGER, max_success_chance INTEGER, min_experiment_items INTEGER,
                                  max_experiment_items INTEGER, experiment_item_id INTEGER, num_ranks_lost INTEGER);
INSERT INTO commander_gear_rank
  WITH RECURSIVE r(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM r WHERE y < 3)
  SELECT 10 + y, NULL, 1, y, 5000 * y, 10 * y, 10 * y, 0, 108, 1, 60 - 10 * y, 90 - 10 * y, 1, 5, 108, y - 1 FROM r;

-- Event leaderboards ---------------------------------------------------------------------------------

CREATE TABLE event_leaderboard (id INTEGER PRIMARY KEY, name TEXT, is_active INTEGER, recurrence_start_time REAL,
                                recurrence_end_time REAL, preevent_popup_hours REAL, postevent_popup_hours REAL,
                                pre_description TEXT, during_description TEXT, leaderboard_description TEXT,
                                winner_description TEXT, title TEXT, metric_name TEXT, type TEXT, metric TEXT,
                                league_id INTEGER, war_duration_minutes INTEGER, wd_stamina_refill_gold_cost INTEGER);
-- An event that runs from 2014 to 2096, and one from the past that is over.
INSERT INTO event_leaderboard VALUES
  (1, 'Strength contest', 1, 1400000000, 4000000000, 24, 48, 'Get ready to grow strong.', 'Grow stronger than anyone.',
   'The strongest players.', 'The strongest win prizes.', 'Strength contest', 'Strength', 'player', 'player_strength', 1, 0, 0),
  (2, 'Old invasion', 1, 1300000000, 1300086400, 12, 12, 'They are coming.', 'Hold them off.', 'Best defenders.',
   'The best defenders win prizes.', 'Invasion', 'Invasion points', 'player', 'invasion_points', 1, 0, 0);

CREATE TABLE event_league (id INTEGER PRIMARY KEY, name TEXT, is_available INTEGER, league_id INTEGER, tier INTEGER,
                           size INTEGER, base_cache_key TEXT);
INSERT INTO event_league VALUES (1, 'Gold', 1, 1, 1, 50, 'league_gold'), (2, 'Silver', 1, 1, 2, 100, 'league_silver'),
                                (3, 'Bronze', 1, 1, 3, 500, 'league_bronze');

CREATE TABLE event_leaderboard_reward (id INTEGER PRIMARY KEY, name TEXT, event_leaderboard_id INTEGER, isActive INTEGER,
                                       max_ranking INTEGER, loot_group_id INTEGER, event_league_id INTEGER);
INSERT INTO event_leaderboard_reward VALUES
  (1, NULL, 1, 1, 1, 41, 1), (2, NULL, 1, 1, 2, 42, 1), (3, NULL, 1, 1, 3, 42, 1), (4, NULL, 1, 1, 10, 43, 1),
  (5, NULL, 1, 1, 50, 43, 1), (6, NULL, 1, 1, 10, 42, 2), (7, NULL, 1, 1, 100, 43, 2), (8, NULL, 1, 1, 500, 43, 3);

-- World events and map rules -------------------------------------------------------------------------

CREATE TABLE invasion (id INTEGER PRIMARY KEY, name TEXT, invasion_id INTEGER, wave_id INTEGER, units TEXT,
                       commander_with_stats_id INTEGER, min_seconds_to_arrive INTEGER, max_seconds_to_arrive INTEGER,
                       is_available INTEGER, points_awarded INTEGER);
INSERT INTO invasion
  WITH RECURSIVE w(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM w WHERE x < 5)
  SELECT x, 'Wave ' || x, 1, x, '{"1": ' || (20 * x) || ', "3": ' || x || '}', 902, 600, 1200, 1, 10 * x FROM w;
INSERT INTO invasion VALUES (6, 'Final wave', 2, 1, '{"3": 10}', 900, 900, 1800, 1, 100);

CREATE TABLE koh_hill (id INTEGER PRIMARY KEY, name TEXT, hill_count INTEGER, is_available INTEGER, inner_radius INTEGER,
                       outer_radius INTEGER, league_id INTEGER, league_tier INTEGER, tech_level INTEGER,
                       points_per_second INTEGER);
INSERT INTO koh_hill VALUES (1, 'Summit', 1, 1, 0, 10, 1, 1, 3, 5), (2, 'Ridge', 4, 1, 10, 30, 1, 2, 2, 2),
                            (3, 'Foothill', 12, 1, 30, 60, 1, 3, 1, 1);

CREATE TABLE wd_fortification (id INTEGER PRIMARY KEY, name TEXT, fortification_id INTEGER, display_name TEXT,
                               level INTEGER, health INTEGER, item_requirement_json TEXT);
-- Fortifications are paid in the alliance bank's concrete.
INSERT INTO wd_fortification VALUES (1, NULL, 1, 'Palisade', 1, 10000, '{"620": 5}'), (2, NULL, 1, 'Wall', 2, 25000, '{"620": 15}'),
                                    (3, NULL, 1, 'Fortress', 3, 60000, '{"620": 40}');

CREATE TABLE npc_hex_unit (id INTEGER PRIMARY KEY, name TEXT, outer_radius INTEGER, inner_radius INTEGER, amount INTEGER,
                           unit_id INTEGER);
INSERT INTO npc_hex_unit VALUES (1, NULL, 50, 0, 500, 3), (2, NULL, 150, 50, 200, 1), (3, NULL, 1000, 150, 50, 1);

CREATE TABLE teleport_outpost_restriction (id INTEGER PRIMARY KEY, name TEXT, item_id INTEGER, level_requirement INTEGER,
                                           distance_from_center INTEGER);
INSERT INTO teleport_outpost_restriction VALUES (1, NULL, 114, 20, 150), (2, NULL, 114, 40, 50);

-- Goals ----------------------------------------------------------------------------------------------

CREATE TABLE goal (id INTEGER PRIMARY KEY, name TEXT, chain_id INTEGER, chain_step INTEGER, xp_reward INTEGER,
                   oil_reward INTEGER, iron_reward INTEGER, uranium_reward INTEGER, titanium_reward INTEGER,
                   money_reward INTEGER, food_reward INTEGER, unlock_date REAL, item_reward_json TEXT,
                   is_available INTEGER, unlock_level INTEGER, type INTEGER, suppress_limited_login_popup INTEGER,
                   recommended_priority INTEGER, fbstream_action TEXT, fbstream_object_id TEXT,
                   fbstream_object_type TEXT, display_name TEXT, body_text TEXT, display_category TEXT,
                   ticker_text TEXT, limited_text TEXT, limited_title_text TEXT);
INSERT INTO goal VALUES
  (1, 'build_barracks', 1, 1, 100, 0, 500, 0, 0, 500, 100, 0, '{"104": 1}', 1, 1, 1, 0, 10, 'build', 'barracks', 'building',
   'Build barracks', 'Build barracks to train units.', 'Getting started', 'Build barracks', '', ''),
  (2, 'train_riflemen', 1, 2, 150, 0, 800, 0, 0, 800, 200, 0, '{"104": 2}', 1, 1, 1, 0, 9, 'train', 'rifleman', 'unit',
   'Train riflemen', 'Train 10 riflemen.', 'Getting started', 'Train riflemen', '', ''),
  (3, 'upgrade_headquarters', 1, 3, 300, 500, 1000, 0, 0, 1000, 500, 0, '{"102": 2, "104": 2}', 1, 2, 1, 0, 8, 'upgrade',
   'headquarters', 'building', 'Upgrade headquarters', 'Bring your headquarters to rank 2.', 'Getting started',
   'Upgrade headquarters', '', ''),
  (4, 'join_guild', 2, 1, 200, 0, 0, 0, 0, 1000, 0, 0, NULL, 1, 3, 2, 1, 5, 'join', 'guild', 'guild', 'Join a guild',
   'Guilds fight together.', 'Social', 'Join a guild', 'Join a guild this week!', 'Stronger together');

CREATE TABLE goal_requirement (id INTEGER PRIMARY KEY, name TEXT, goal_id INTEGER, type TEXT, target_type TEXT,
                               target_id INTEGER, target_json TEXT, target_arrow_id INTEGER, area_id INTEGER,
                               num_required INTEGER, required_value INTEGER, description TEXT, fb_credit_cost INTEGER,
                               gold_cost INTEGER, is_consumed INTEGER, icon TEXT, showme_type TEXT,
                               showme_target_id INTEGER, showme_level INTEGER, showme_distance_from_center INTEGER,
                               showme_is_npc INTEGER, showme_is_experimental INTEGER, showme_zoom REAL, showme_text TEXT);
INSERT INTO goal_requirement VALUES
  (1, NULL, 1, 'building', NULL, 12001, NULL, 0, 0, 1, 0, 'Build barracks', 0, 5, 0, 'barracks', 'showemptytownhex', 12001, 0, 0, 0, 0, 1, 'Build here'),
  (2, NULL, 2, 'finishunitproduction', NULL, 1, NULL, 0, 0, 10, 0, 'Train 10 riflemen', 0, 5, 0, 'rifleman', 'showbuilding', 12001, 0, 0, 0, 0, 1, 'Train here'),
  (3, NULL, 3, 'buildinglevel', 'max_level', 12005, NULL, 0, 0, 1, 2, 'Headquarters rank 2', 0, 10, 0, 'headquarters', 'showidlebuilding', 12005, 2, 0, 0, 0, 1, 'Upgrade here'),
  (4, NULL, 4, 'joinguild', NULL, 0, NULL, 0, 0, 1, 0, 'Join a guild', 0, 0, 0, 'guild', 'openjoinguildUI', 0, 0, 0, 0, 0, 1, 'Find a guild');

-- Rewards, popups, news, guild ranks, bundles ----------------------------------------------------------

CREATE TABLE daily_reward (id INTEGER PRIMARY KEY, name TEXT, item_reward_json TEXT, day INTEGER, is_available INTEGER);
INSERT INTO daily_reward
  WITH RECURSIVE d(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM d WHERE x < 7)
  SELECT x, 'Day ' || x, CASE WHEN x = 7 THEN '{"103": 1}' ELSE '{"102": ' || x || '}' END, x, 1 FROM d;

CREATE TABLE login_popup_config (id INTEGER PRIMARY KEY, name TEXT, type TEXT, contributes_to_limit INTEGER,
                                 min_level INTEGER, display_order INTEGER, priority INTEGER, cooldown_hours REAL);
INSERT INTO login_popup_config VALUES
  (1, NULL, 'QVDailyRewardPopup', 0, 1, 1, 10, 20), (2, NULL, 'QVGameNewsPopup', 1, 1, 2, 8, 24),
  (3, NULL, 'QVLimitedGoalPopup', 1, 3, 3, 6, 12), (4, NULL, 'QVEventPopup', 1, 5, 4, 4, 24);

-- News from 2014 for 700 000 hours: the end lies past 2100 (more than 32 bits of seconds).
CREATE TABLE game_news (id INTEGER PRIMARY KEY, name TEXT, title TEXT, subtitle TEXT, body TEXT, button TEXT,
                        start_time REAL, duration_hours INTEGER, action TEXT);
INSERT INTO game_news VALUES
  (1, NULL, 'Old news', 'Long gone', 'This was news once.', 'OK', 1300000000, 24, 'gold_store'),
  (2, NULL, 'Welcome, commander', 'The war is on', 'Build your base and join a guild.', 'To the store', 1400000000, 700000,
   'item_store/attack_boost');

CREATE TABLE guild_default_rank_list (id INTEGER PRIMARY KEY, name TEXT, rank_order INTEGER, rank_tag TEXT, description TEXT,
                                      permissions TEXT, is_default INTEGER);
INSERT INTO guild_default_rank_list VALUES
  (1, 'Leader', 1, 'LDR', 'Leads the guild.', 'change_rank,remove_member,accept_join_request,update_wall,declare_war,send_stronghold_army_home', 0),
  (2, 'Officer', 2, 'OFC', 'Helps lead.', 'change_rank,remove_member,accept_join_request,update_wall', 0),
  (3, 'Veteran', 3, 'VET', 'A trusted member.', 'accept_join_request', 0),
  (4, 'Member', 4, 'MBR', 'A member.', '', 1),
  (5, 'Recruit', 5, 'RCT', 'New to the guild.', NULL, 0);

CREATE TABLE commerce_bundle (id INTEGER PRIMARY KEY, name TEXT, group_id INTEGER, commerce_product_id INTEGER,
                              min_user_age INTEGER, max_user_age INTEGER, min_level INTEGER, max_level INTEGER,
                              purchase_cooldown_days INTEGER, max_per_world_purchasable INTEGER,
                              unlock_cooldown_days INTEGER, spend_cooldown_days INTEGER, max_global_purchasable INTEGER,
                              allow_spenders INTEGER, unlock_duration_hours REAL, is_available INTEGER,
                              allow_non_spenders INTEGER, unlock_date REAL, notification_enabled INTEGER,
                              notification_text TEXT, notification_remaining_hours REAL);
INSERT INTO commerce_bundle VALUES
  (1, 'Starter bundle', 1, 1, 0, 0, 1, 20, 7, 1, 30, 0, 1, 0, 72, 1, 1, 1400000000, 1, 'Your starter bundle ends soon!', 6);

-- What real money buys: two gold packs (the second with a 15 % bonus), the starter bundle that
-- commerce_bundle 1 offers, and a guild gift bundle.
CREATE TABLE commerce_product (id INTEGER PRIMARY KEY, name TEXT, description TEXT, type TEXT, item_bundle_json TEXT,
                               guild_gift_bundle_json TEXT, app_store_key TEXT, base_cache_key TEXT, bonus_percent INTEGER,
                               base_amount INTEGER, actual_amount INTEGER, gold_cost INTEGER, usd_cost INTEGER,
                               in_store INTEGER, is_available INTEGER, display_order INTEGER, best_value INTEGER,
                               cant_be_on_sale INTEGER, group_id INTEGER, group_display_order INTEGER, popup_title TEXT,
                               popup_subtitle TEXT, popup_description TEXT, popup_tab_text TEXT, sales_end_date TEXT);
INSERT INTO commerce_product VALUES
  (1, 'Starter bundle', 'Gold, troops and a speed-up to get going.', 'bundle', '{"101": 2, "106": 1}', NULL,
   'qv.bundle.starter', 'starter_bundle', NULL, 500, 500, 0, 5, 1, 1, 3, 0, 1, 1, 1, 'STARTER BUNDLE',
   'For new commanders', 'Everything a new base needs, once.', 'STARTER', NULL),
  (2, 'Pile of gold', '500 gold.', 'gold', NULL, NULL, 'qv.gold.500', 'gold_small', NULL, 500, 500, 0, 5, 1, 1, 1, 0, 0,
   0, 0, NULL, NULL, NULL, NULL, NULL),
  (3, 'Chest of gold', '1,000 gold and a bonus.', 'gold', NULL, NULL, 'qv.gold.1000', 'gold_medium', 15, 1000, 1000, 0, 10,
   1, 1, 2, 1, 0, 0, 0, NULL, NULL, NULL, NULL, NULL),
  (4, 'Guild gift', 'A gift for every member of the guild.', 'bundle', '{"101": 1}', '{"105": 1}', 'qv.bundle.guildgift',
   'guild_gift', NULL, 0, 0, 0, 5, 1, 1, 4, 0, 1, 2, 1, 'GUILD GIFT', 'For the whole guild', 'Each member gets a gift.',
   'GIFT', NULL);
-- The server's refusal of a purchase check.
INSERT INTO error VALUES
  (190, 'purchase refused', 'IAP_REFUSED', NULL, NULL, NULL, 'Purchase unavailable', 'This purchase is not available right now.', 'OK');
-- The merge picker with nothing to offer.
INSERT INTO error VALUES
  (5701, 'no fusion match', 'NO_MATCHING_COMMANDERS_FOR_FUSION', NULL, NULL, NULL, 'No match', 'No commander here can be merged with that one.', 'OK');

-- A lockbox the chosen lockpick did not open.
INSERT INTO error VALUES
  (5801, 'lockbox not opened', 'LOCKBOX_DID_NOT_OPEN', NULL, NULL, NULL, 'Still locked', 'The lockpick broke and the lockbox stayed shut.', 'OK');
-- A loot event over the same years as the strength contest, with its popup.
INSERT INTO event_loot_table VALUES (1, 'Crate week', 1, 1, 1400000000, 700000);
INSERT INTO event_loot_popup VALUES (1, 'Crate week', 1, 'crate_week', 'Crate week', 'More in every crate',
                                     'Item crates hold more this week.', 'To the store', '[107, 103]', 'item_store/item_crate');
-- The guild menu's load of the player's guild failed.
INSERT INTO error VALUES
  (5910, 'guild load failed', 'LOAD_PLAYER_GUILD_ERROR', NULL, NULL, NULL, 'Alliance unavailable', 'Your alliance could not be loaded. Please try again.', 'OK');
