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
// on show is sent instead. Answers the file sent ("" when there was none to send).
std::string HandOverFile(KeptFile& kept, const std::string& file);
// Told by the file router, on the kernel's thread, each time it has moved a file from the
// Application values to the module that opens it: a handed-over file among them is opened.
void FileRouterMovedFile();

// The files that later starts hand over, on the kernel's thread: each goes to the network once
// the file router has moved the file before it out of the Application values (one waiting there
// would be replaced by the next), so that every file of a burst of starts is opened once, in the
// order the starts handed them over. A hand-over counts as opened when the router has moved its
// file on (or when it had none to send).
class HandOverQueue : public std::enable_shared_from_this<HandOverQueue> {
 public:
  explicit HandOverQueue(std::shared_ptr<KeptFile> kept) : kept_(std::move(kept)) {}
  // Queues a hand-over naming `file` ("" for none) and sends what the network can take now; the
  // rest follows on a timer of the kernel's loop. `opened` is called once the file router has
  // moved the file on (never for one still waiting when the loop ends).
  void add(const std::string& file, std::function<void()> opened = {});
  std::size_t waiting() const { return waiting_.size(); }
  // The file router moved a file on.
  void moved();

 private:
  void feed();

  std::shared_ptr<KeptFile> kept_;
  struct HandOver {
    std::string file;
    std::function<void()> opened;
  };
  std::deque<HandOver> waiting_;
  // The hand-over whose file is in the Application values, until the router moves it on.
  std::function<void()> in_network_;
  int timer_ = 0;
};
