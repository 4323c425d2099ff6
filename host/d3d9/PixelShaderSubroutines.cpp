#include "host/d3d9/PixelShaderSubroutines.h"

#include <deque>
#include <functional>
#include <set>
#include <string>

namespace Host::PixelShaderSubroutines {

namespace {

using PixelShaderSyntax::File;
using PixelShaderSyntax::Operand;
using PixelShaderVersions::Op;

constexpr int kMain = -1;

// One step of a function that matters to the rule: a write of r components, or a call.
struct Event {
    int call = -1;  // the label called, -1 for a write
    Components written;
};

bool Label(const std::string& text, int& index)
{
    Operand operand;
    std::string ignored;
    if (!PixelShaderSyntax::ParseSource(text, operand, ignored) || operand.file != File::Label) {
        return false;
    }
    index = operand.index;
    return true;
}

Components Written(const std::string& text)
{
    Operand target;
    std::string ignored;
    Components out;
    if (PixelShaderSyntax::ParseDestination(text, target, ignored) && target.file == File::Temp &&
        target.index >= 0 && target.index < 32) {
        for (int c = 0; c < 4; ++c) {
            out[static_cast<std::size_t>(target.index * 4 + c)] = (target.mask >> c & 1u) != 0;
        }
    }
    return out;
}

}  // namespace

Plan MakePlan(const std::vector<PixelShaderSyntax::Statement>& statements,
              const PixelShaderVersions::Version& version)
{
    // The events of each function in the order they are written.
    std::map<int, std::vector<Event>> functions;
    std::set<int> called;
    int current = kMain;
    bool inFunction = true;
    Components everything;
    for (std::size_t i = 1; i < statements.size(); ++i) {
        const PixelShaderSyntax::Statement& statement = statements[i];
        const PixelShaderVersions::Instruction* info = PixelShaderVersions::FindInstruction(statement.name);
        if (!info || (info->versions & version.bit) == 0) {
            continue;
        }
        int label = 0;
        if (info->op == Op::Label) {
            if (Label(statement.operands.empty() ? std::string() : statement.operands[0], label)) {
                current = label;
                inFunction = true;
                functions[label];
            }
        } else if (info->op == Op::Ret) {
            inFunction = false;
        } else if (!inFunction || statement.operands.empty()) {
        } else if (info->op == Op::Call || info->op == Op::Callnz) {
            if (Label(statement.operands[0], label)) {
                functions[current].push_back(Event{label, {}});
                called.insert(label);
            }
        } else if (info->op < Op::Def && (info->flags & PixelShaderVersions::kNoResult) == 0) {
            const Components written = Written(statement.operands[0]);
            functions[current].push_back(Event{-1, written});
            everything |= written;
        }
    }

    Plan plan;
    // What a call writes: the function's own writes and its calls'. A function being walked
    // (a recursive call, refused later) adds what it has so far.
    std::set<int> walking;
    std::function<const Components&(int)> writes = [&](int label) -> const Components& {
        const auto done = plan.writes.find(label);
        if (done != plan.writes.end() || !walking.insert(label).second) {
            return plan.writes[label];
        }
        Components all;
        const auto found = functions.find(label);
        for (std::size_t i = 0; found != functions.end() && i < found->second.size(); ++i) {
            const Event& event = found->second[i];
            all |= event.call >= 0 ? writes(event.call) : event.written;
        }
        walking.erase(label);
        return plan.writes[label] = all;
    };
    for (const auto& [label, events] : functions) {
        if (label != kMain) {
            writes(label);
        }
    }

    // What each function may read as it starts, spread from the main function and the functions
    // nothing calls to the functions they call until nothing more is added.
    std::deque<int> pending;
    for (const auto& [label, events] : functions) {
        plan.entry[label] = label == kMain || called.count(label) ? Components{} : everything;
        pending.push_back(label);
    }
    while (!pending.empty()) {
        const int label = pending.front();
        pending.pop_front();
        Components state = plan.entry[label];
        for (const Event& event : functions.at(label)) {
            if (event.call < 0) {
                state |= event.written;
                continue;
            }
            Components& entry = plan.entry[event.call];
            if ((state & ~entry).any() && functions.count(event.call)) {
                entry |= state;
                pending.push_back(event.call);
            }
            state |= plan.writes[event.call];
        }
    }
    plan.entry.erase(kMain);
    return plan;
}

}  // namespace Host::PixelShaderSubroutines
