#pragma once
// The pages a Project has stored, as the index takes them: from its site map
// (the list of its stored files) and the description file beside each file
// (the content type the server sent). For copies made before the index
// existed, and to rebuild a damaged index.
#include "search/search_writer.h"

#include <functional>
#include <set>
#include <string>

namespace quarrow {

class TDClass;
struct ProjectTree;

// The address a stored file was fetched from, given its name below the
// Project root: the mapping from addresses to local names run backwards
// ("host+8080/a@b=1" is "http://host:8080/a?b=1", "ftp@host/f" is
// "ftp://host/f", "Local Files/x" is "file:///x"). http stands for https as
// well, as both are stored in one folder.
std::string AddressOfStoredName(const std::string& relativeName);

// Calls visit for each stored page of project; returns how many.
int ForEachStoredPage(TDClass& project, const std::function<void(TStoredPage)>& visit);

// The same for every Project of the tree, or those whose IIDs are in only.
int ForEachStoredPage(const ProjectTree& tree, const std::set<int>& only,
                      const std::function<void(TStoredPage)>& visit);

}  // namespace quarrow
