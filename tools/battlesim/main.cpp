// battlesim INPUT.json [OUT]: runs the client's battle simulation on one report and writes its
// trace to OUT or standard output; diagnostics go to standard error.
// Exit 0: the battle ended. 1: the input was refused (no trace written). 2: a value had no
// integer form and the run stopped there. 3: the turn cap was reached.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleTrace.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: battlesim INPUT.json [OUT]\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "battlesim: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto input = QVBattleSimInput::read(text.str(), &error);
    if (!input) {
        std::fprintf(stderr, "battlesim: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    auto battle = input->makeBattle();
    battle->run();

    std::FILE* out = stdout;
    if (argc == 3) {
        out = std::fopen(argv[2], "wb");
        if (!out) {
            std::fprintf(stderr, "battlesim: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    bool ok = qvWriteBattleTrace(*battle, [out](std::string_view s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); });
    if (std::fflush(out) != 0) ok = false;
    if (out != stdout && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "battlesim: write failed\n");
        return 1;
    }
    switch (battle->endReason()) {
        case QVBattle::EndReason::Undefined: return 2;
        case QVBattle::EndReason::Capped: return 3;
        default: return 0;
    }
}
