// SDL's open-file dialog. Its answer may come on SDL's dialog thread, even
// after the window closed or Play was pressed, so it lands in a sink that the
// dialog itself keeps alive; the main thread takes it in its next tick.
#pragma once

#include <SDL3/SDL_dialog.h>

#include <memory>
#include <mutex>
#include <string>

namespace kickwell {

class FileDialog {
 public:
  FileDialog();

  // Shows the dialog for one file unless one is open already (then false).
  // The filters must outlive the dialog (static tables do).
  bool show(SDL_Window* parent, const std::string& location, const SDL_DialogFileFilter* filters, int count);
  // The waiting answer, once: true with *path set when one waits.
  bool take(std::string* path);
  // A dialog is showing (its answer has not come yet).
  bool showing() const;

  // SDL's callback; userdata is what begin() returned.
  static void SDLCALL on_dialog(void* userdata, const char* const* files, int filter);
  // Marks a dialog as showing and returns the callback's userdata (tests
  // answer through it without a desktop).
  void* begin(const std::string& location);

 private:
  struct Sink {
    std::mutex mutex;      // guards the rest
    std::string path;      // the answer, waiting for the tick
    bool pending = false;  // an answer waits
    bool showing = false;
    std::string location;  // the start folder; the dialog may read it until it answers
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace kickwell
