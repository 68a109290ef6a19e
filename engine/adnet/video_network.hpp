#pragma once
// The second video-ad network's SDK as the game calls it, through its two interfaces: placement
// content (ask for a placement's content, show it with a finish callback) and direct show (show a
// placement by id; results go to registered listeners). Both serve the same placements.
//
// Threads: call every operation from the game thread. Callbacks and listener calls run on the
// network's own thread, one at a time, never inside the call that caused them; capture shared,
// thread-safe state only and do the work on the game thread (see primary_network.hpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hv {

/// How a video show ended.
enum class ShowResult { finished, skipped, failed };

std::string_view to_string(ShowResult result);

enum class PlacementContentType { show_ad, no_fill };

/// What a placement offers right now.
struct PlacementContent {
  std::string placement_id;
  PlacementContentType type = PlacementContentType::no_fill;
};

struct ShowAdCallbacks {
  /// Called once with the result of the show.
  std::function<void(ShowResult)> finished;
  std::function<void()> started;
};

class PlacementContentAds {
public:
  virtual ~PlacementContentAds() = default;
  /// Whether this interface works on this device.
  virtual bool is_supported() const = 0;
  virtual void initialize(std::string_view game_id, bool test_mode) = 0;
  virtual bool is_ready(std::string_view placement_id) const = 0;
  /// Null when the placement is unknown.
  virtual std::optional<PlacementContent> get_placement_content(std::string_view placement_id) const = 0;
  /// Shows content of the show-ad kind; other content shows nothing and calls nothing.
  virtual void show(const PlacementContent& content, ShowAdCallbacks callbacks = {}) = 0;
};

/// Receives the direct-show interface's events. Every call has an empty default.
class VideoAdListener {
public:
  virtual ~VideoAdListener() = default;
  virtual void on_ready(std::string_view /*placement_id*/) {}
  virtual void on_did_error(std::string_view /*message*/) {}
  virtual void on_did_start(std::string_view /*placement_id*/) {}
  virtual void on_did_finish(std::string_view /*placement_id*/, ShowResult /*result*/) {}
};

class DirectShowAds {
public:
  virtual ~DirectShowAds() = default;
  virtual void initialize(std::string_view game_id, bool test_mode) = 0;
  /// Whether the default placement is ready.
  virtual bool is_ready() const = 0;
  virtual bool is_ready(std::string_view placement_id) const = 0;
  virtual void show(std::string_view placement_id) = 0;
  /// The network shares ownership, so a call already under way keeps its listener alive.
  virtual void add_listener(std::shared_ptr<VideoAdListener> listener) = 0;
  /// Unregisters `listener`; a call already handed to it may still run (the shared ownership keeps it alive).
  virtual void remove_listener(const VideoAdListener& listener) = 0;
};

}  // namespace hv
