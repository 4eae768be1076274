#include "platform/script.h"

#include <cctype>
#include <sstream>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/timing.h"

namespace plat {

namespace {

bool plainFileName(const std::string& f, const char* ext) {
    if (f.empty() || f.find('/') != std::string::npos || f.find('\\') != std::string::npos || f == "." || f == "..")
        return false;
    std::string e = ext;
    return f.size() > e.size() && f.compare(f.size() - e.size(), e.size(), e) == 0;
}

bool toNumber(const std::string& s, long long& out) {
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoll(s);
    return true;
}

}  // namespace

std::vector<ScriptCommand> parseScript(const std::string& text, const std::string& name, std::string& error) {
    std::vector<ScriptCommand> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = name + " line " + std::to_string(lineNo) + ": " + why + " (\"" + raw + "\")";
        out.clear();
        return out;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t b = raw.find_first_not_of(" \t");
        if (b == std::string::npos || raw[b] == '#') continue;
        size_t e = raw.find_first_of(" \t", b);
        std::string word = raw.substr(b, e == std::string::npos ? std::string::npos : e - b);
        std::string arg;
        if (e != std::string::npos) {
            size_t a = raw.find_first_not_of(" \t", e);
            if (a != std::string::npos) arg = raw.substr(a);
        }
        std::string trimmed = arg;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
        ScriptCommand c{};
        c.line = lineNo;
        if (word == "wait") {
            c.kind = ScriptCommand::Wait;
            if (!toNumber(trimmed, c.number)) return fail("wait takes milliseconds");
        } else if (word == "idle") {
            c.kind = ScriptCommand::Idle;
            if (!trimmed.empty()) return fail("idle takes nothing");
        } else if (word == "polls") {
            c.kind = ScriptCommand::Polls;
            if (!toNumber(trimmed, c.number) || c.number < 1) return fail("polls takes a positive count");
        } else if (word == "key") {
            c.kind = ScriptCommand::Key;
            std::optional<std::uint16_t> code = keyCodeForName(trimmed);
            std::string cp = toCp437(trimmed);
            if (!code && cp.size() == 1 && cp != "?") code = keyCodeForChar(static_cast<unsigned char>(cp[0]));
            if (!code && trimmed == "?") code = keyCodeForChar('?');
            if (!code) return fail("unknown key");
            c.keys.push_back(*code);
        } else if (word == "type") {
            c.kind = ScriptCommand::Type;
            if (arg.empty()) return fail("type takes text");
            std::string cp = toCp437(arg);
            for (unsigned char ch : cp) {
                auto code = keyCodeForChar(ch);
                if (!code) return fail("no key types this text");
                c.keys.push_back(*code);
            }
        } else if (word == "shot" || word == "text" || word == "state") {
            c.kind = word == "shot" ? ScriptCommand::Shot : word == "text" ? ScriptCommand::Text : ScriptCommand::State;
            const char* ext = word == "shot" ? ".png" : word == "text" ? ".txt" : ".json";
            if (!plainFileName(trimmed, ext)) return fail(word + " takes a plain file name ending in " + ext);
            c.file = trimmed;
        } else {
            return fail("unknown command");
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool ScriptRunner::satisfied(ScriptEvent event) const {
    switch (block_) {
        case None: return true;
        case Time: return clockMicros() >= wakeAt_;
        case IdleWait: return event == ScriptEvent::Idle && keysWaiting() == 0;
        case Polls: return pollCount() >= pollTarget_;
    }
    return false;
}

void ScriptRunner::advance(ScriptEvent event) {
    while (true) {
        if (!satisfied(event)) return;
        block_ = None;
        if (next_ >= commands_.size()) return;
        const ScriptCommand& c = commands_[next_++];
        switch (c.kind) {
            case ScriptCommand::Wait:
                block_ = Time;
                wakeAt_ = clockMicros() + c.number * 1000;
                break;
            case ScriptCommand::Idle: block_ = IdleWait; break;
            case ScriptCommand::Polls:
                block_ = Polls;
                pollTarget_ = pollCount() + c.number;
                break;
            default: execute(c); break;
        }
    }
}

void ScriptRunner::execute(const ScriptCommand& c) {
    switch (c.kind) {
        case ScriptCommand::Key:
        case ScriptCommand::Type:
            for (auto k : c.keys) pressKey(k);
            break;
        case ScriptCommand::Shot: writeShot(c.file, c.line); break;
        case ScriptCommand::Text: writeTextShot(c.file, c.line); break;
        case ScriptCommand::State: writeStateShot(c.file, c.line); break;
        default: break;
    }
}

}  // namespace plat
