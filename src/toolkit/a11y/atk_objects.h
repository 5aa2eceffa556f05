// The ATK objects that stand for snapshot nodes. Bridge thread only: ATK is
// not thread-safe, and no other thread ever sees these.
#pragma once

#include <atk/atk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/a11y/node.h"

namespace tarnlink::tk::a11y {

struct Shared;

// What an object says, copied from its node.
struct ObjectData {
    std::string id;
    Role role = Role::Filler;
    std::string description;
    std::string text;
    std::uint32_t states = 0;
    bool clickable = false;
    bool liveRegion = false;
    float x = 0, y = 0, w = 0, h = 0;  // window pixels
    std::vector<AtkObject*> children;  // owned references
    Shared* shared = nullptr;          // where clicks go
};

// A new object of the type that fits the node (with the action, text or
// window interface it needs); one reference, owned by the caller.
AtkObject* newObject(const Node&, Shared*);
ObjectData& dataOf(AtkObject*);
// The ATK states one of our state bits stands for.
std::vector<AtkStateType> atkStates(std::uint32_t bit);
AtkRole atkRole(Role);

}  // namespace tarnlink::tk::a11y
