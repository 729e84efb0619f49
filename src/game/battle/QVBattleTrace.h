#pragma once
// A battle run as text, one record a line, for comparing runs byte for byte: the battle's
// set-up, the stacks as created, the initial snapshot, every recorded turn with its actions, hits
// and snapshot, and how the run ended.
#include <functional>
#include <string>
#include <string_view>

class QVBattle;

// A double in an exact hexadecimal form: "-0x1.<13 hex digits>p<signed exponent>", subnormals
// "0x0.<13 digits>p-1022", "0x0.0p+0", "inf", "nan".
std::string qvBattleHexDouble(double value);

// Writes the trace of a battle that has run. `sink` gets the text in pieces; false from it stops
// the writing and is returned.
bool qvWriteBattleTrace(const QVBattle& battle, const std::function<bool(std::string_view)>& sink);
std::string qvBattleTraceText(const QVBattle& battle);
