#pragma once
// The download item as a queue-file record: its Project is written as the
// Project's IID and, reading, looked up in the Projects tree that the reader
// names (a one-entry cache remembers the Project of the previous item).
#include "engine/urls/get_rec.h"

namespace quarrow {

struct ProjectTree;

// Makes TNewStream create download items for objects of Type 2.
void RegisterGetRecType();

// While it lives, items read from a stream look their Project up in tree;
// the cache starts empty. Without a scope, items read have no Project.
class TItemProjectScope {
public:
    explicit TItemProjectScope(const ProjectTree* tree);
    ~TItemProjectScope();
    TItemProjectScope(const TItemProjectScope&) = delete;
    TItemProjectScope& operator=(const TItemProjectScope&) = delete;

private:
    const ProjectTree* m_previous;
};

// The first Project with that identifier, folder by folder in tree order;
// nullptr when there is none.
TDClass* FindProjectByIID(const ProjectTree& tree, int iid);

}  // namespace quarrow
