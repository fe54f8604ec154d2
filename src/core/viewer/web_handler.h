#pragma once
// What the local web server answers to one request, apart from the socket.
#include "viewer/stored_reply.h"

#include <atomic>
#include <string>

namespace quarrow {

struct TWebRequest;
class TTreeGate;
class TLastGoodDir;

// Answers request through send:
// - a method other than GET (in any letter case), or an empty path: the
//   error reply;
// - "/": the Project list; "/?browser": the echo of the request;
//   "/?exec/" + number: the statistics of that Project (the two Project
//   pages are made through gate; when the gate gives up, because cancel
//   was set, the error reply);
// - "/?search=" + words (search_page.h): the results page, the hits read
//   from searchIndexFile (empty: none), the Projects through gate;
// - a built-in image path, in any letter case: the image;
// - anything else: ServeStoredPath, with the folders and settings read
//   through gate.
void AnswerRequest(const TWebRequest& request, TTreeGate& gate, TLastGoodDir& lastGoodDir,
                   const std::atomic<bool>& cancel, const TSendBytes& send, const std::string& searchIndexFile = {});

}  // namespace quarrow
