/*
 * Writes download items as keyed queue-file records and, reading, turns each saved IID back into a
 * Project pointer. TItemProjectScope sets the file-level tree that lookUpProject searches. The
 * one-entry cache saves a tree walk when consecutive items share a Project. Items read outside a
 * scope get no Project, and RegisterGetRecType must have run before a stream can create items.
 */
#include "engine/urls/get_rec_stream.h"

#include "projects/database.h"
#include "projects/folder.h"

namespace quarrow {

namespace {

// Queue files are read on the main thread only.
const ProjectTree* g_tree = nullptr;
// The Project found last. Every scope change resets it, so a pointer into another tree is never
// returned.
TDClass* g_cachedProject = nullptr;

TDClass* lookUpProject(int iid) {
    if (!g_tree) return nullptr;
    if (g_cachedProject && g_cachedProject->IID == iid) return g_cachedProject;
    TDClass* found = FindProjectByIID(*g_tree, iid);
    // A miss leaves the cache as it was and gives the item no Project.
    if (found) g_cachedProject = found;
    return found;
}

}  // namespace

void RegisterGetRecType() {
    TNewStream::RegisterType(kTypeDownloadItem, [] { return std::make_unique<TGetRec>(); });
}

// The previous tree is saved, so scopes nest and the destructor restores the outer one.
TItemProjectScope::TItemProjectScope(const ProjectTree* tree) : m_previous(g_tree) {
    g_tree = tree;
    g_cachedProject = nullptr;
}

// The cache is cleared again because it may point into the tree of the scope that is ending.
TItemProjectScope::~TItemProjectScope() {
    g_tree = m_previous;
    g_cachedProject = nullptr;
}

TDClass* FindProjectByIID(const ProjectTree& tree, int iid) {
    for (const auto& folder : tree.Folders)
        if (TDClass* project = folder->FindProject(iid)) return project;
    return nullptr;
}

// An item without a Project is written as IID 0. PostData must stay the last key, because ReadFrom
// takes its presence as proof that the record is complete.
void TGetRec::WriteTo(TAnStream& stream) {
    stream.WriteInteger("IID", Project ? Project->IID : 0);
    stream.WriteString("URL", URL);
    stream.WriteBoolean("Img", Img);
    stream.WriteInteger("Lev", Lev);
    stream.WriteBoolean("Srv", Srv);
    stream.WriteString("FName", FName);
    stream.WriteString("Temp", Temp);
    stream.WriteString("Path", Path);
    stream.WriteString("RFile", RFile);
    stream.WriteString("Base", Base);
    stream.WriteString("InitWay", InitWay);
    stream.WriteBoolean("JavaClass", JavaClass);
    stream.WriteInteger("Depth", Depth);
    stream.WriteBoolean("IsImage", IsImage);
    stream.WriteString("URLPsw", URLPsw);
    stream.WriteString("Referer", Referer);
    stream.WriteString("PostData", PostData);
}

// Only the saved fields are read; the in-memory fields keep their constructor values, except
// Whole.
void TGetRec::ReadFrom(TAnStream& stream) {
    Project = lookUpProject(stream.ReadInteger("IID"));
    URL = stream.ReadString("URL");
    Img = stream.ReadBoolean("Img");
    Lev = stream.ReadInteger("Lev");
    Srv = stream.ReadBoolean("Srv");
    FName = stream.ReadString("FName");
    Temp = stream.ReadString("Temp");
    Path = stream.ReadString("Path");
    RFile = stream.ReadString("RFile");
    Base = stream.ReadString("Base");
    InitWay = stream.ReadString("InitWay");
    JavaClass = stream.ReadBoolean("JavaClass");
    Depth = stream.ReadInteger("Depth");
    IsImage = stream.ReadBoolean("IsImage");
    URLPsw = stream.ReadString("URLPsw");
    Referer = stream.ReadString("Referer");
    // PostData is written last: an object without it was cut off.
    Whole = stream.HasKey("PostData");
    PostData = stream.ReadString("PostData");
}

}  // namespace quarrow
