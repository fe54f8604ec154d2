// The queue file, read as a resumed download reads it: download items whose
// Project is looked up in the tree, each given its local names anew from its
// address and its Project's folder. Whatever the file holds, no accepted
// item may name a local file outside that folder. (Queueing the items would
// start transfers; the reading and the names are what the file decides.)
// Input: the queue file.
#include "config/settings.h"
#include "engine/urls/get_rec_stream.h"
#include "engine/urls/url_filter.h"
#include "engine/urls/url_mapping.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

ProjectTree g_tree;
std::string g_root;

void makeTree() {
    g_root = fuzz::ProcessTempDir() + "/downloads/";
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = "Default";
    folder->Dir = g_root;
    for (int iid : {1, 2}) {
        auto project = std::make_unique<TDClass>();
        project->ResetToDefaults();
        project->IID = iid;
        project->URL = iid == 1 ? "http://www.example.com/" : "ftp://files.example.com/pub/";
        project->Lev = 3;
        folder->AddChild(std::move(project));
    }
    g_tree.Folders.push_back(std::move(folder));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryHome();
    SetDefaultSettings();
    RegisterGetRecType();
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::ProcessTempDir() + "/queue.dvq";
    fuzz::WriteWholeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

    TItemProjectScope projects(&g_tree);
    TNewStream stream(file, false);
    stream.SetLenientIntegers(true);
    while (!stream.AtEnd()) {
        std::unique_ptr<TClass> object = stream.ReadObject();
        std::unique_ptr<TGetRec> item = TakeAs<TGetRec>(object);
        if (!item || !item->Project) continue;
        const std::string root = FolderDir(item->Project->FolderNode);
        FUZZ_CHECK(root == g_root);
        const TPreparedUrl prepared = PrepareAddress(item->URL, root);
        if (prepared.Refusal != TUrlRefusal::None) continue;
        FUZZ_CHECK(LocalNameInsideRoot(prepared.FName, root));
        FUZZ_CHECK(prepared.FName.starts_with(root) && prepared.FName.find("/../") == std::string::npos);
        FUZZ_CHECK(prepared.FName == prepared.Path + "/" + prepared.RFile);
        // The same address found again maps to the same file. (Only a host
        // "." leaves a name in the root itself: it vanishes with the
        // current-segment rule, and the next host takes its place.)
        const TPreparedUrl again = PrepareAddress(prepared.URL, root);
        if (prepared.Depth > 0 && (again.Refusal != TUrlRefusal::None || again.FName != prepared.FName))
            fuzz::FailEqual("the same address maps to the same file", item->URL + " -> " + prepared.URL + " -> " + prepared.FName,
                            prepared.URL + " -> " + again.URL + " -> " + again.FName, __FILE__, __LINE__);
        item->URL = prepared.URL;
        item->FName = prepared.FName;
        item->Path = prepared.Path;
        item->RFile = prepared.RFile;
        item->Depth = prepared.Depth;
        (void)UrlFilter(*item->Project, *item);
    }
    return 0;
}
