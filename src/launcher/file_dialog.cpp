#include "launcher/file_dialog.h"

namespace kickwell {

FileDialog::FileDialog() : sink_(std::make_shared<Sink>()) {}

void* FileDialog::begin(const std::string& location) {
  std::lock_guard<std::mutex> lock(sink_->mutex);
  if (sink_->showing) return nullptr;
  sink_->showing = true;
  sink_->location = location;
  return new std::shared_ptr<Sink>(sink_);
}

bool FileDialog::show(SDL_Window* parent, const std::string& location, const SDL_DialogFileFilter* filters,
                      int count) {
  void* userdata = begin(location);
  if (!userdata) return false;
  // location stays unchanged in the sink until the callback has run.
  const char* start = static_cast<std::shared_ptr<Sink>*>(userdata)->get()->location.c_str();
  SDL_ShowOpenFileDialog(on_dialog, userdata, parent, filters, count, start, false);
  return true;
}

void SDLCALL FileDialog::on_dialog(void* userdata, const char* const* files, int) {
  std::unique_ptr<std::shared_ptr<Sink>> owner(static_cast<std::shared_ptr<Sink>*>(userdata));
  if (!owner) return;
  Sink& sink = **owner;
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.showing = false;
  // A cancelled dialog (an empty list, or one empty entry as the zenity
  // backend gives) or a failed one (null) changes nothing.
  if (files && files[0] && files[0][0]) {
    sink.path = files[0];
    sink.pending = true;
  }
}

bool FileDialog::take(std::string* path) {
  std::lock_guard<std::mutex> lock(sink_->mutex);
  if (!sink_->pending) return false;
  sink_->pending = false;
  *path = sink_->path;
  return true;
}

bool FileDialog::showing() const {
  std::lock_guard<std::mutex> lock(sink_->mutex);
  return sink_->showing;
}

}  // namespace kickwell
