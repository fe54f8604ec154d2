/*
 * Implements the folder node of the Project tree. A folder owns its children, links each one back
 * to itself when it is inserted and unlinks it when it is taken out. It streams itself as Text,
 * Levl, Dir and a Count of children, and it walks its subtree with an explicit stack. Unknown
 * objects read among the children are kept with their position and written back there.
 */
#include "projects/folder.h"

#include <algorithm>

namespace quarrow {

TDContainer::TDContainer() { Kind = kKindFolder; }

TDContainer::~TDContainer() {
    // Each folder's children are moved onto the pending list before that folder is freed, so its
    // own destructor finds Children empty and does not recurse; a chain of 100000 nested folders
    // is freed in this loop.
    std::vector<std::unique_ptr<TDVClass>> pending = std::move(Children);
    while (!pending.empty()) {
        std::unique_ptr<TDVClass> node = std::move(pending.back());
        pending.pop_back();
        if (auto* folder = dynamic_cast<TDContainer*>(node.get())) {
            for (auto& c : folder->Children) pending.push_back(std::move(c));
            folder->Children.clear();
        }
    }
}

void TDContainer::ReadFrom(TAnStream& s) {
    Caption = s.ReadString("Text");
    Levl = s.ReadInteger("Levl");
    Dir = s.ReadString("Dir");
    if (!s.HasKey("Count")) return;
    const int count = s.ReadInteger("Count");
    int read = 0;
    // Kept and unreadable objects also count toward read, matching WriteTo, which includes kept
    // objects in Count.
    for (; read < count; ++read) {
        // When CanReadChild refuses, the loop stops early; AtEnd below then tells a cut file apart
        // from nesting that is too deep.
        if (!s.CanReadChild()) break;
        std::unique_ptr<TClass> obj = s.ReadObject();
        if (!obj) {
            // A skipped object is placed after the children read so far, so WriteTo puts it back
            // at the same place.
            KeepSkippedObject(s, Kept, Children.size());
            continue;
        }
        if (auto child = TakeAs<TDVClass>(obj)) AddChild(std::move(child));
        else s.AddProblem("folder \"" + Caption + "\": an object that is neither folder nor Project is dropped");
    }
    if (read < count) {
        if (s.AtEnd())
            s.AddProblem("the input ends inside folder \"" + Caption + "\" (" + std::to_string(read) + " of " +
                         std::to_string(count) + " items)");
        else
            s.AddProblem("folder \"" + Caption + "\" is nested too deeply; its items are read into the folders above");
    }
}

void TDContainer::WriteTo(TAnStream& s) {
    s.WriteString("Text", Caption);
    s.WriteInteger("Levl", Levl);
    s.WriteString("Dir", Dir);
    // Count includes the kept objects because they are written as children too, so ReadFrom reads
    // all of them back.
    s.WriteInteger("Count", static_cast<int>(Children.size() + Kept.size()));
    size_t kept = 0;
    for (size_t i = 0; i < Children.size(); ++i) {
        WriteKeptObjects(s, Kept, i, kept);
        s.WriteObject(*Children[i]);
    }
    WriteKeptObjects(s, Kept, Children.size(), kept);
}

void TDContainer::AssignSettings(const TDContainer& other) {
    Caption = other.Caption;
    Levl = other.Levl;
    Dir = other.Dir;
}

TDVClass* TDContainer::AddChild(std::unique_ptr<TDVClass> child) {
    return InsertChild(Children.size(), std::move(child));
}

TDVClass* TDContainer::InsertChild(size_t index, std::unique_ptr<TDVClass> child) {
    if (!child) return nullptr;
    if (auto* folder = dynamic_cast<TDContainer*>(child.get())) folder->Parent = this;
    else if (auto* project = dynamic_cast<TDClass*>(child.get())) project->FolderNode = this;
    // An index past the end appends the child.
    index = std::min(index, Children.size());
    Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    return Children[index].get();
}

std::unique_ptr<TDVClass> TDContainer::TakeChild(const TDVClass* child) {
    const int index = IndexOf(child);
    if (index < 0) return nullptr;
    std::unique_ptr<TDVClass> out = std::move(Children[static_cast<size_t>(index)]);
    Children.erase(Children.begin() + index);
    if (auto* folder = dynamic_cast<TDContainer*>(out.get())) folder->Parent = nullptr;
    else if (auto* project = dynamic_cast<TDClass*>(out.get())) project->FolderNode = nullptr;
    return out;
}

int TDContainer::IndexOf(const TDVClass* child) const {
    for (size_t i = 0; i < Children.size(); ++i)
        if (Children[i].get() == child) return static_cast<int>(i);
    return -1;
}

void TDContainer::ForEachNode(const std::function<void(TDVClass&)>& visit) const {
    // An explicit stack of (folder, next child) keeps deep trees off the call stack.
    std::vector<std::pair<const TDContainer*, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Children.size()) {
            stack.pop_back();
            continue;
        }
        // next is advanced before a sub-folder is pushed, because emplace_back can move the vector
        // and leave the folder and next references dangling.
        TDVClass& node = *folder->Children[next++];
        visit(node);
        // A sub-folder is pushed after its own visit, so its children are visited before the
        // folder's remaining siblings.
        if (auto* sub = dynamic_cast<const TDContainer*>(&node)) stack.emplace_back(sub, 0);
    }
}

int TDContainer::NodeCount() const {
    int n = 0;
    ForEachNode([&n](TDVClass&) { ++n; });
    return n;
}

TDClass* TDContainer::FindProject(int iid) const {
    TDClass* found = nullptr;
    ForEachNode([&](TDVClass& node) {
        // The walk still runs to the end; this check keeps the first match in depth-first order.
        if (found) return;
        if (auto* p = dynamic_cast<TDClass*>(&node); p && p->IID == iid) found = p;
    });
    return found;
}

bool IsFolderCaptionAllowed(std::string_view caption) {
    // An empty caption passes, since none_of is true when there are no characters.
    if (caption == "." || caption == "..") return false;
    return std::none_of(caption.begin(), caption.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace quarrow
