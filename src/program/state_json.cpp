// The game state as JSON, for the `state` command of the automation script.
#include <cstring>
#include <sstream>
#include <string>

#include "core/game_state.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "program/startup.h"

namespace {

// Takes an explicit length, so the text needs no terminating zero and a single character can be
// passed by its address. A quote or backslash gets a backslash in front and is then copied by the
// last line of the loop; a control character is written as an escape only.
std::string jsonString(const char* s, int length) {
    std::string out = "\"";
    for (int i = 0; i < length; ++i) {
        char c = s[i];
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Reads gs at the moment of the call. Each num line ends in a comma, so a new member must go in
// before the last one, polls.
std::string stateJson() {
    std::ostringstream o;
    // Widening to long long makes 8-bit fields print as numbers; a stream would print them as
    // characters.
    auto num = [&](const char* name, long long v) { o << "  \"" << name << "\": " << v << ",\n"; };
    o << "{\n";
    num("score", gs.score);
    num("wormsLeft", gs.wormsLeft);
    num("applesLeft", gs.applesLeft);
    num("level", gs.level);
    num("tempo", gs.tempo);
    num("stepDelay", gs.stepDelay);
    num("tempoBonus", gs.tempoBonus);
    num("speedFactor", gs.speedFactor);
    num("configOverride", gs.configOverride);
    num("configSpeedFactor", gs.configSpeedFactor);
    num("soundOn", gs.soundOn);
    num("wormNoiseFreq", gs.wormNoiseFreq);
    num("inverseSteering", gs.inverseSteering);
    num("panicScreen", gs.panicScreen);
    num("gameStartClock", gs.gameStartClock);
    // strnlen stops after 16 characters if no zero comes sooner.
    o << "  \"playerName\": " << jsonString(gs.playerName, ::strnlen(gs.playerName, 16)) << ",\n";
    num("topScore", gs.topScore);
    num("tenthScore", gs.tenthScore);
    num("roundOver", gs.roundOver);
    num("newGame", gs.newGame);
    num("gameLoaded", gs.gameLoaded);
    num("firstScreen", gs.firstScreen);
    num("bestListShown", gs.bestListShown);
    num("bestOfAllShown", gs.bestOfAllShown);
    num("enoughTimeShown", gs.enoughTimeShown);
    num("timeRanOut", gs.timeRanOut);
    num("timeBarX", gs.timeBarX);
    num("extraAppleIndex", gs.extraAppleIndex);
    num("lastMinuteShown", gs.lastMinuteShown);
    num("headX", gs.headX);
    num("headY", gs.headY);
    num("stepDx", gs.stepDx);
    num("stepDy", gs.stepDy);
    num("probeDx", gs.probeDx);
    num("probeDy", gs.probeDy);
    // The heading is a single character without a terminating zero, hence the copy and the length
    // of 1.
    const char heading = static_cast<char>(gs.heading);
    o << "  \"heading\": " << jsonString(&heading, 1) << ",\n";
    num("segmentColour", gs.segmentColour);
    num("eyeColour", gs.eyeColour);
    num("headIndex", gs.headIndex);
    // Both arrays are indexed alike: entry i of bodyX and entry i of bodyY belong to the same
    // place on the body.
    for (const auto& [name, body] : {std::pair{"bodyX", gs.bodyX}, std::pair{"bodyY", gs.bodyY}}) {
        o << "  \"" << name << "\": [";
        // headIndex is included, so a headIndex of 2 gives three numbers; kBodyLength keeps the
        // loop inside the array, and a negative headIndex gives an empty list.
        for (int i = 0; i <= gs.headIndex && i < kBodyLength; ++i) o << (i ? ", " : "") << body[i];
        o << "],\n";
    }
    num("probeX", gs.probeX);
    num("probeY", gs.probeY);
    num("probeColour", gs.probeColour);
    num("lastKey", gs.lastKey);
    num("lastChar", gs.lastChar);
    num("clockTicks", plat::clock());
    num("clockMicros", plat::clockMicros());
    // Written without num because the last member of a JSON object takes no comma.
    o << "  \"polls\": " << plat::pollCount() << "\n}\n";
    return o.str();
}

}  // namespace

namespace {
// Drops the spaces at the end only; a name of nothing but spaces becomes empty.
std::string trimmedName() {
    std::string name(gs.playerName, ::strnlen(gs.playerName, 16));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Plain text, not JSON, for example: score 120, picture 2, worms 1, apples 4, name "ANNA".
std::string outcomeLine() {
    return "score " + std::to_string(gs.score) + ", picture " + std::to_string(gs.level) + ", worms " +
           std::to_string(gs.wormsLeft) + ", apples " + std::to_string(gs.applesLeft) + ", name \"" +
           trimmedName() + "\"";
}
// The name as UTF-8 in JSON: the game holds it in code page 437.
std::string utf8Json(const std::string& cp437) {
    std::string utf8;
    // Printable ASCII stays one byte; every other code goes through cp437ToUtf8, such as 0x81, the
    // ü of code page 437. The unsigned char keeps codes from 0x80 up from turning negative in the
    // comparison.
    for (unsigned char c : cp437) utf8 += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : plat::cp437ToUtf8(c);
    std::string out = "\"";
    // Escaping byte by byte works after the conversion, since the bytes of a multi-byte UTF-8
    // character are all 0x80 or above and cannot match a quote or backslash.
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

// The result a server ranks: what this run's last game gave, and whether it was played from
// the first picture (no saved game loaded in the run).
std::string resultMembers() {
    // Gives the members without the braces around them. The loaded flag covers the whole run: once
    // a saved game has been loaded, later new games of that run report true as well.
    return "\"points\": " + std::to_string(gs.score) + ", \"picture\": " + std::to_string(gs.level) +
           ", \"worms\": " + std::to_string(gs.wormsLeft) + ", \"tempo\": " + std::to_string(gs.tempo) +
           ", \"name\": " + utf8Json(trimmedName()) +
           ", \"loaded\": " + (savedGameLoadedInRun() ? "true" : "false");
}
}  // namespace

// programEntry calls this before it tries to resume or checks the display, so the reporters are in
// place even when the run ends at one of those steps.
void registerStateWriter() {
    plat::setResultReporter(resultMembers);
    plat::setStateWriter(stateJson);
    plat::setOutcomeReporter(outcomeLine);
}
