#pragma once
// A folder of the Project tree: groups Projects and other folders and names
// the download directory of its Projects. It owns its children.
#include "projects/kept_objects.h"
#include "projects/project.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TDContainer : public TDVClass {
public:
    TDContainer();
    // Frees the whole subtree without recursion, however deep it is.
    ~TDContainer() override;
    TDContainer(const TDContainer&) = delete;
    TDContainer& operator=(const TDContainer&) = delete;

    int StreamType() const override { return kTypeFolder; }
    // Reads "Text", "Levl", "Dir" and, when present, "Count" and that many
    // children. Objects of unknown types among them are kept in Kept when
    // the stream keeps them.
    void ReadFrom(TAnStream& stream) override;
    // Writes "Text", "Levl", "Dir", "Count" and then every child, with the
    // kept objects where they were read.
    void WriteTo(TAnStream& stream) override;

    // Copies Text, Levl and Dir, never the children.
    void AssignSettings(const TDContainer& other);

    // Appends (or inserts at index) a child and links it to this folder: a
    // folder's Parent, a Project's FolderNode. Returns the child.
    TDVClass* AddChild(std::unique_ptr<TDVClass> child);
    TDVClass* InsertChild(size_t index, std::unique_ptr<TDVClass> child);
    // Removes a direct child without freeing it; nullptr when not a child.
    std::unique_ptr<TDVClass> TakeChild(const TDVClass* child);
    int IndexOf(const TDVClass* child) const;  // -1 when not a direct child

    // Number of all descendants, folders and Projects of every depth.
    int NodeCount() const;
    // Visits every descendant depth first, each folder before its children.
    void ForEachNode(const std::function<void(TDVClass&)>& visit) const;
    // The first Project below this folder with that identifier.
    TDClass* FindProject(int iid) const;

    int Levl = 0;
    std::string Dir;  // empty: the program-wide download directory
    std::vector<std::unique_ptr<TDVClass>> Children;
    KeptObjects Kept;  // objects of unknown types read among the children; never shown
    TDContainer* Parent = nullptr;  // run-time only
};

// Whether caption may name a folder that the user names or renames. The
// local web server's addresses take a folder's caption as one path
// segment, so it holds no "/" and no control character, and is neither
// "." nor "..", which browsers fold away. (A caption read from an older
// database that holds "/" still browses: addresses encode it.)
bool IsFolderCaptionAllowed(std::string_view caption);

}  // namespace quarrow
