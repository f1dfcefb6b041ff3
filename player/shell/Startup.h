// The kit start-up of the player on the kernel thread: kernel set-up, the version check, the
// widget templates, the registration of the player's methods and the restore of its network;
// and the hand-over of a file name into the network.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

class KeptFile;

// Registers the player's method names and restores the application network under the kit's
// instance root. Returns false when the network text has errors (they are reported).
bool RegisterNetworkAndMethods();
// The whole kit start-up; `arguments` is the kit argument string. Returns the loop handle.
int StartKit(const std::string& arguments);
// Writes `file` (lower-cased in place) into the Application value for its kind and raises
// Application.activate.
void OpenCommandLineFile(std::string& file);
// The model on show (the flipbook's file), "" before any.
std::string ModelOnShow();
// A hand-over naming `file` ("" for none) on the kernel's thread: the file kept for later starts
// is updated and sent to the network (OpenCommandLineFile). A hand-over without a file sends the
// kept file again while it is there; when it is not (a missing file was handed over), the model
// on show is sent instead. Answers the file as written to the network ("" when there was none to
// send).
std::string HandOverFile(KeptFile& kept, const std::string& file);
// Told by the file router, on the kernel's thread, as it moves `file` from the Application values
// to the module that opens it (before the module runs), and once it has moved it: a handed-over
// file among them counts as opened, unless its module refused it meanwhile.
void FileRouterMovingFile(const std::string& file);
void FileRouterMovedFile();
// Whether the file router is moving a file to its module now (the module opens it): any thread.
bool FileRouterOpening();
// Told by the file router when it writes a file chosen in the Open dialog over `file`, which was
// waiting in the Application values and so is never opened.
void FileRouterReplacing(const std::string& file);
// Told by a module, on the kernel's thread, when it refuses `file` (it cannot be opened): when the
// file router is moving that file on for a hand-over, the hand-over's start learns the reason. A
// file refused on the way (a model's default view script) is not the hand-over's.
void FileRefused(const std::string& file, const std::string& reason);

// The files that later starts hand over, on the kernel's thread: each goes to the network once
// the file router has moved the file before it out of the Application values (one waiting there
// would be replaced by the next), so that every file of a burst of starts is opened once, in the
// order the starts handed them over. A hand-over counts as opened when the router has moved its
// file on (or when it had none to send), as refused when its module refused that file, or when
// another file took its place in the Application values before the router came to it.
class HandOverQueue : public std::enable_shared_from_this<HandOverQueue> {
 public:
  // Told once what became of a hand-over: "" when opened, else why its file could not be.
  using Done = std::function<void(const std::string& refusal)>;
  explicit HandOverQueue(std::shared_ptr<KeptFile> kept) : kept_(std::move(kept)) {}
  // Queues a hand-over naming `file` ("" for none) and sends what the network can take now; the
  // rest follows on a timer of the kernel's loop. `done` is called once the file router has moved
  // the file on or its module refused it (never for one taken back).
  void add(const std::string& file, Done done = {});
  // The player opens no more hand-overs: those not opened yet are dropped unanswered (their lines
  // go back to their starts), the file in the Application values taken out of them unless another
  // file took its place; one whose file the router is moving to its module right now is opened,
  // and answered so. Later ones are dropped as they come.
  void take_back();
  std::size_t waiting() const { return waiting_.size(); }
  // A hand-over's file waits in the Application values or goes to its module now.
  bool in_network() const { return static_cast<bool>(in_network_); }
  // The file router moves `file` on, and has moved it; a module refused `file`; the file router
  // writes a file chosen in the Open dialog over `file`.
  void moving(const std::string& file);
  void moved();
  void refused(const std::string& file, const std::string& reason);
  void replacing(const std::string& file);

 private:
  void feed();
  // Tells the hand-over whose file is in the network what became of it.
  void answer(const std::string& refusal);
  // Whether its value still holds the file sent.
  bool value_holds_sent() const;

  std::shared_ptr<KeptFile> kept_;
  struct HandOver {
    std::string file;
    Done done;
  };
  std::deque<HandOver> waiting_;
  // The hand-over whose file is in the Application values, until the router moves it on, and the
  // file as written there.
  Done in_network_;
  std::string sent_;
  bool moving_ = false;  // the router is moving it to its module now
  bool closed_ = false;  // taken back: no more hand-overs are opened
  int timer_ = 0;
};
