#pragma once
// What the game hands an ad network: request contents, the global request configuration, banner
// sizes and positions, and what comes back (errors, rewards, the initialisation status).
// Plain values, safe to copy across threads.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv {

/// Whether requests are to be treated as directed at children (COPPA-style tag).
enum class ChildDirectedTreatment { unspecified, yes, no };

/// Settings applied to every request from the moment they are set.
struct RequestConfiguration {
  ChildDirectedTreatment child_directed_treatment = ChildDirectedTreatment::unspecified;
  /// Devices that always get test ads.
  std::vector<std::string> test_device_ids;
};

class RequestConfigurationBuilder {
public:
  RequestConfigurationBuilder& set_tag_for_child_directed_treatment(ChildDirectedTreatment tag) {
    m_config.child_directed_treatment = tag;
    return *this;
  }
  RequestConfigurationBuilder& set_test_device_ids(std::vector<std::string> ids) {
    m_config.test_device_ids = std::move(ids);
    return *this;
  }
  RequestConfiguration build() const { return m_config; }

private:
  RequestConfiguration m_config;
};

/// The contents of one ad load. Built anew for every load.
struct AdRequest {
  std::vector<std::string> test_devices;
  std::vector<std::string> keywords;
  /// False or true when the request set the tag; unspecified otherwise.
  ChildDirectedTreatment child_directed = ChildDirectedTreatment::unspecified;
  /// Network extras, in the order added (key, value).
  std::vector<std::pair<std::string, std::string>> extras;
};

class AdRequestBuilder {
public:
  AdRequestBuilder& add_test_device(std::string_view id) {
    m_request.test_devices.emplace_back(id);
    return *this;
  }
  AdRequestBuilder& add_keyword(std::string_view keyword) {
    m_request.keywords.emplace_back(keyword);
    return *this;
  }
  AdRequestBuilder& tag_for_child_directed_treatment(bool child_directed) {
    m_request.child_directed = child_directed ? ChildDirectedTreatment::yes : ChildDirectedTreatment::no;
    return *this;
  }
  AdRequestBuilder& add_extra(std::string_view key, std::string_view value) {
    m_request.extras.emplace_back(key, value);
    return *this;
  }
  AdRequest build() const { return m_request; }

private:
  AdRequest m_request;
};

/// A banner's size in points. A width of 0 is the full-width ("smart") banner, whose height
/// follows the screen: 32 up to 400 points tall, 50 up to 720, else 90.
struct AdSize {
  int width = 320;
  int height = 50;

  static constexpr AdSize banner() { return {320, 50}; }
  static constexpr AdSize smart_banner() { return {0, 0}; }
  static constexpr AdSize leaderboard() { return {728, 90}; }
  static constexpr AdSize iab_banner() { return {468, 60}; }
  static constexpr AdSize medium_rectangle() { return {300, 250}; }

  bool full_width() const { return width == 0; }
  bool operator==(const AdSize&) const = default;
};

/// Where a banner sits on the screen.
enum class AdPosition { top, bottom, center, top_left, top_right, bottom_left, bottom_right };

std::string_view to_string(AdPosition position);

/// A rectangle on the screen in points, origin at the top left, y growing downwards.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

/// Where a banner of `size` at `position` lands on a screen of `screen_width` × `screen_height` points.
ScreenRect banner_rect(AdSize size, AdPosition position, int screen_width, int screen_height);

struct AdError {
  std::string message;
};

/// What a rewarded ad pays, as the network reports it (the game decides what it is worth).
struct Reward {
  std::string type;
  double amount = 0.0;
};

struct InitializationStatus {
  /// False when some part of the network could not start; ads may still load.
  bool ready = true;
};

}  // namespace hv
