/*
 * Simulates ad networks without real ads. Calls from the game change slots, pending
 * initialisations and the one full-screen card under m_mutex, and collect the resulting callbacks
 * as jobs. Once that lock is dropped, enqueue passes the jobs to a worker thread, which runs them
 * one by one in queue order with no core lock held, so handlers may call back in. Time moves only
 * in advance, which completes loads, ends cards and announces videos. The queue, the listener list
 * and each slot's handlers have mutexes of their own.
 */
#include "engine/adnet/detail/local_core.hpp"

#include <algorithm>
#include <exception>

#include "engine/core/log.hpp"

namespace hv::adnet_detail {
namespace {

// Lets end_card tell the rewarded kinds from a plain interstitial in the case they share; a
// rewarded interstitial is paid there through its own callback instead.
bool pays_reward(AdKind kind) {
  return kind == AdKind::rewarded || kind == AdKind::rewarded_interstitial || kind == AdKind::legacy_rewarded_video;
}

bool fills(const FillSettings& fill, AdKind kind) {
  switch (kind) {
    case AdKind::banner: return fill.banner;
    case AdKind::interstitial: return fill.interstitial;
    case AdKind::rewarded: return fill.rewarded;
    case AdKind::rewarded_interstitial: return fill.rewarded_interstitial;
    case AdKind::legacy_rewarded_video: return fill.legacy_rewarded_video;
    case AdKind::placement_video:
    case AdKind::direct_video: return fill.video;
  }
  return false;
}

// ShowResult has no counterpart for displayed, which is recorded for banners, so it maps to
// failed. end_card passes only finished or skipped.
ShowResult to_show_result(ShownAd::Result result) {
  switch (result) {
    case ShownAd::Result::finished: return ShowResult::finished;
    case ShownAd::Result::skipped: return ShowResult::skipped;
    case ShownAd::Result::failed:
    case ShownAd::Result::displayed: break;
  }
  return ShowResult::failed;
}

// Copies the handler under the slot's lock and calls the copy outside it, so a handler may call
// back into the network and a release on the game thread never waits for one.
template <class... A>
void call_handler(AdSlot& slot, std::function<void(A...)> AdEvents::*which, const std::remove_cvref_t<A>&... args) {
  std::function<void(A...)> handler;
  {
    std::lock_guard lock(slot.handler_mutex);
    // release sets closed, so jobs queued before a release end here silently. A handler already
    // copied when release runs is still called.
    if (slot.closed) return;
    handler = slot.events.*which;
  }
  if (handler) handler(args...);
}

}  // namespace

LocalCore::LocalCore(LocalAdNetworkSettings settings) : m_settings(std::move(settings)) {
  // At least 1: with a capacity of 0 the room check in enqueue could never pass, and the game
  // thread would wait until stop. The value is fixed here; set_settings does not change it.
  m_capacity = std::max<std::size_t>(1, m_settings.queue_capacity);
  // The legacy rewarded video is a single slot registered up front without a unit; load can give
  // it one through its optional argument.
  m_legacy = std::make_shared<AdSlot>();
  m_legacy->kind = AdKind::legacy_rewarded_video;
  m_slots.push_back(m_legacy);
}

// ---------------------------------------------------------------- worker

void LocalCore::run_worker() {
  // Stored before any job runs, so that wait_idle and enqueue can recognise calls made from inside
  // a handler and not block on their own thread.
  m_worker_id.store(std::this_thread::get_id());
  std::unique_lock lock(m_queue_mutex);
  for (;;) {
    m_work_cv.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) break;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    // Set under the same lock as the pop. Otherwise wait_idle could see an empty queue while the
    // last job is still running and return too early.
    m_busy = true;
    lock.unlock();
    m_space_cv.notify_one();
    // A handler that throws must not take the thread (and the game) down with it.
    try {
      job();
    } catch (const std::exception& e) {
      log_error("adnet: an ad callback threw and was dropped: ", e.what());
    } catch (...) {
      log_error("adnet: an ad callback threw and was dropped");
    }
    job = nullptr;  // its captures are released here, off the lock
    lock.lock();
    m_busy = false;
    // Jobs that a handler queued are already in the queue at this point, so waiters are woken only
    // after such follow-up jobs have run too.
    if (m_queue.empty()) m_idle_cv.notify_all();
  }
  m_busy = false;
}

// Ends the worker loop and frees everyone blocked on the queue, but does not join the thread.
// Waiting jobs are swapped out and destroyed after the lock is dropped, so their callbacks never
// run; a job already running finishes first.
void LocalCore::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(m_queue_mutex);
    m_stopping = true;
    dropped.swap(m_queue);
  }
  m_work_cv.notify_all();
  m_space_cv.notify_all();
  m_idle_cv.notify_all();
}

void LocalCore::wait_idle() {
  if (on_worker()) return;  // a handler waiting for itself would never wake
  std::unique_lock lock(m_queue_mutex);
  // m_stopping is part of the condition so that a waiter also returns at shutdown, even while a
  // job is still running.
  m_idle_cv.wait(lock, [&] { return m_stopping || (m_queue.empty() && !m_busy); });
}

// Call this without holding m_mutex. A full queue makes the caller wait for the worker, and the
// worker may be inside a handler that needs m_mutex, so neither would move on. The jobs of one
// call keep their order, though other threads may slip theirs in between.
void LocalCore::enqueue(std::vector<Job>& jobs) {
  if (jobs.empty()) return;
  // The worker itself never waits for room: it is the one that makes room.
  const bool worker = on_worker();
  {
    std::unique_lock lock(m_queue_mutex);
    for (Job& job : jobs) {
      // With a capacity of 2 and an idle queue, a third job waits until the worker has taken one.
      // Handlers skip the wait, so their jobs can push the queue past its capacity.
      if (!worker) m_space_cv.wait(lock, [&] { return m_stopping || m_queue.size() < m_capacity; });
      if (m_stopping) break;
      m_queue.push_back(std::move(job));
      m_work_cv.notify_one();
    }
  }
  jobs.clear();
}

// The job shares ownership of the slot, so the slot outlives a release while the job waits. The
// handler is looked up when the job runs, so a subscribe made in the meantime takes effect.
Job LocalCore::raise_job(const std::shared_ptr<AdSlot>& slot, std::function<void()> AdEvents::*which) {
  return [slot, which] { call_handler(*slot, which); };
}

Job LocalCore::raise_error_job(const std::shared_ptr<AdSlot>& slot, std::function<void(const AdError&)> AdEvents::*which,
                               std::string message) {
  return [slot, which, error = AdError{std::move(message)}] { call_handler(*slot, which, error); };
}

Job LocalCore::raise_reward_job(const std::shared_ptr<AdSlot>& slot, Reward reward) {
  return [slot, reward = std::move(reward)] { call_handler(*slot, &AdEvents::user_earned_reward, reward); };
}

// Jobs run only on the worker, which the network joins before the core can go, so `this` holds.
Job LocalCore::listeners_job(std::function<void(VideoAdListener&)> call) {
  return [this, call = std::move(call)] {
    // The list is copied when the job runs, not when it is queued, so listeners added in between
    // are called too. The copy keeps each listener alive and leaves the mutex free, which lets a
    // listener remove itself during its call.
    for (const auto& listener : listener_snapshot()) call(*listener);
  };
}

std::vector<std::shared_ptr<VideoAdListener>> LocalCore::listener_snapshot() const {
  std::lock_guard lock(m_listener_mutex);
  return m_listeners;
}

// ---------------------------------------------------------------- settings, time, user

LocalAdNetworkSettings LocalCore::settings() const {
  std::lock_guard lock(m_mutex);
  return m_settings;
}

// Due times already worked out for loads, initialisations and videos stay as they are. The length
// and skip limits are read afresh, so they also affect a card that is already showing.
void LocalCore::set_settings(const LocalAdNetworkSettings& settings) {
  std::lock_guard lock(m_mutex);
  m_settings = settings;
}

void LocalCore::advance(float seconds) {
  // Written as a negation so that NaN is caught along with negative values. The clock never runs
  // backwards, and a step of 0 still completes whatever is due.
  if (!(seconds > 0.0f)) seconds = 0.0f;
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    m_now += seconds;
    for (auto it = m_pending_inits.begin(); it != m_pending_inits.end();) {
      if (it->due > m_now) {
        ++it;
        continue;
      }
      // Counts initialisations that have come due, with or without a callback, so the number can
      // rise before the worker has run the callback.
      ++m_inits_completed;
      jobs.push_back([done = std::move(it->on_complete)] {
        if (done) done(InitializationStatus{});
      });
      it = m_pending_inits.erase(it);
    }
    // A load made at time 10 with a latency of 0.5 completes in the first step that reaches 10.5.
    // complete_load only marks failed rewarded interstitials as released; erasing them inside this
    // loop would invalidate its iterators, so the sweep follows it.
    for (const auto& slot : m_slots)
      if (slot->state == AdSlot::State::loading && slot->load_due <= m_now) complete_load(slot, jobs);
    std::erase_if(m_slots, [](const std::shared_ptr<AdSlot>& s) { return s->released; });
    // The card ends by itself only when the configured user action matches; otherwise it stays up
    // until close_fullscreen or skip_fullscreen ends it.
    if (m_card) {
      m_card->elapsed += seconds;
      if (m_settings.user_action == UserAction::finish && m_card->elapsed >= m_settings.fullscreen_seconds)
        end_card(ShownAd::Result::finished, jobs);
      else if (m_settings.user_action == UserAction::skip && m_card->elapsed >= m_settings.skip_after_seconds)
        end_card(ShownAd::Result::skipped, jobs);
    }
    // Runs after the card may have ended, so with a load latency of 0 the next video is announced
    // in the same step.
    update_video_ready(jobs);
  }
  enqueue(jobs);
}

// Closing counts as finished and so pays rewards, while skip_fullscreen never does. With a length
// of 10 seconds and skipping allowed after 5, at 7 seconds this returns false but a skip succeeds.
// Both return false when no card is up.
bool LocalCore::close_fullscreen() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    if (!m_card || m_card->elapsed < m_settings.fullscreen_seconds) return false;
    end_card(ShownAd::Result::finished, jobs);
    update_video_ready(jobs);
  }
  enqueue(jobs);
  return true;
}

bool LocalCore::skip_fullscreen() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    if (!m_card || m_card->elapsed < m_settings.skip_after_seconds) return false;
    end_card(ShownAd::Result::skipped, jobs);
    update_video_ready(jobs);
  }
  enqueue(jobs);
  return true;
}

// Raises bursts of events straight from one worker job, without changing slot states or the shown
// records. Each round copies the slots afresh under the lock, then calls handlers outside it, so
// slots that handlers create or release are picked up in the next round.
void LocalCore::storm(int rounds) {
  std::vector<Job> jobs;
  jobs.push_back([this, rounds] {
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::shared_ptr<AdSlot>> slots;
      Reward reward;
      std::vector<std::string> placements;
      {
        std::lock_guard lock(m_mutex);
        slots = m_slots;
        reward = m_settings.reward;
        placements = m_settings.placements;
      }
      for (const auto& slot : slots) {
        call_handler(*slot, &AdEvents::loaded);
        call_handler(*slot, &AdEvents::opening);
        if (slot->kind == AdKind::rewarded || slot->kind == AdKind::legacy_rewarded_video)
          call_handler(*slot, &AdEvents::user_earned_reward, reward);
        call_handler(*slot, &AdEvents::closed);
      }
      const auto listeners = listener_snapshot();
      for (const std::string& placement : placements)
        for (const auto& listener : listeners) {
          listener->on_did_start(placement);
          listener->on_did_finish(placement, ShowResult::finished);
        }
    }
  });
  enqueue(jobs);
}

// ---------------------------------------------------------------- under m_mutex

void LocalCore::record(AdKind kind, std::string_view unit, ShownAd::Result result) {
  m_shown.push_back(ShownAd{kind, std::string(unit), result});
}

// Needs m_mutex held. An empty unit fails whatever the fill settings say. A rewarded interstitial
// reports either outcome through the callback given at load; the other kinds use their loaded and
// failed_to_load events.
void LocalCore::complete_load(const std::shared_ptr<AdSlot>& slot, std::vector<Job>& jobs) {
  const bool filled = !slot->unit.empty() && fills(m_settings.fill, slot->kind);
  std::string error = slot->unit.empty() ? "Invalid ad unit id: empty." : "No fill.";
  if (slot->kind == AdKind::rewarded_interstitial) {
    auto on_loaded = std::move(slot->on_interstitial_loaded);
    // A moved-from std::function is in an unspecified state, so it is cleared explicitly.
    slot->on_interstitial_loaded = nullptr;
    if (filled) {
      slot->state = AdSlot::State::loaded;
      jobs.push_back([this, slot, on_loaded] {
        if (on_loaded) on_loaded(make_rewarded_interstitial(shared_from_this(), slot), std::string());
      });
    } else {
      slot->state = AdSlot::State::idle;
      slot->released = true;  // nobody holds it: the failed load hands nothing over
      jobs.push_back([on_loaded, error] {
        if (on_loaded) on_loaded(nullptr, error);
      });
    }
    return;
  }
  if (filled) {
    slot->state = AdSlot::State::loaded;
    // A banner appears by itself once loaded unless it was hidden. One already on screen is merely
    // refreshed, so it gets no second displayed record.
    if (slot->kind == AdKind::banner && !slot->hidden && !slot->on_screen) {
      slot->on_screen = true;
      record(AdKind::banner, slot->unit, ShownAd::Result::displayed);
    }
    jobs.push_back(raise_job(slot, &AdEvents::loaded));
  } else {
    slot->state = AdSlot::State::idle;
    jobs.push_back(raise_error_job(slot, &AdEvents::failed_to_load, std::move(error)));
  }
}

// Needs m_mutex held. A card of any kind, not just a video, makes every placement unready.
bool LocalCore::video_ready_locked(std::string_view placement) const {
  if (!m_video_initialised || m_card || !m_settings.fill.video || m_now < m_video_ready_at) return false;
  return std::find(m_settings.placements.begin(), m_settings.placements.end(), placement) != m_settings.placements.end();
}

void LocalCore::update_video_ready(std::vector<Job>& jobs) {
  // Announces each wait for a video once: the flag is cleared when a video starts, and the ready
  // time is set when it ends. With a latency of 1, a video ending at 20 is announced again in the
  // first step that reaches 21.
  if (!m_video_initialised || m_ready_announced || m_card || !m_settings.fill.video || m_now < m_video_ready_at)
    return;
  m_ready_announced = true;
  for (const std::string& placement : m_settings.placements)
    jobs.push_back(listeners_job([placement](VideoAdListener& l) { l.on_ready(placement); }));
}

void LocalCore::end_card(ShownAd::Result result, std::vector<Job>& jobs) {
  // The caller must have checked that a card exists. Video cards carry a null slot, so their cases
  // must not touch card.slot.
  Card card = std::move(*m_card);
  m_card.reset();
  record(card.kind, card.unit, result);
  const bool finished = result == ShownAd::Result::finished;
  switch (card.kind) {
    case AdKind::interstitial:
    case AdKind::rewarded:
    case AdKind::legacy_rewarded_video:
      card.slot->state = AdSlot::State::idle;  // a full-screen ad shows once
      // Queued before the closed event, so the game knows about the reward by the time it hears
      // that the ad has gone.
      if (finished && pays_reward(card.kind)) jobs.push_back(raise_reward_job(card.slot, m_settings.reward));
      jobs.push_back(raise_job(card.slot, &AdEvents::closed));
      break;
    case AdKind::rewarded_interstitial:
      card.slot->state = AdSlot::State::idle;
      // This callback belongs to the card, not to the slot's events, so releasing the ad while it
      // shows does not cancel the reward.
      if (finished && card.on_reward)
        jobs.push_back([on_reward = std::move(card.on_reward), reward = m_settings.reward] { on_reward(reward); });
      jobs.push_back(raise_job(card.slot, &AdEvents::closed));
      break;
    case AdKind::placement_video:
      if (card.callbacks.finished)
        jobs.push_back([done = std::move(card.callbacks.finished), r = to_show_result(result)] { done(r); });
      m_video_ready_at = m_now + m_settings.load_latency;
      break;
    case AdKind::direct_video:
      jobs.push_back(listeners_job(
          [placement = card.unit, r = to_show_result(result)](VideoAdListener& l) { l.on_did_finish(placement, r); }));
      m_video_ready_at = m_now + m_settings.load_latency;
      break;
    case AdKind::banner: break;
  }
}

// ---------------------------------------------------------------- records

std::optional<FullscreenCard> LocalCore::current_fullscreen() const {
  std::lock_guard lock(m_mutex);
  if (!m_card) return std::nullopt;
  FullscreenCard card;
  card.kind = m_card->kind;
  card.unit = m_card->unit;
  // Held at 0 because a card may stay up beyond its length: 5 seconds long with 7 elapsed would
  // otherwise give -2.
  card.seconds_left = static_cast<float>(std::max(0.0, m_settings.fullscreen_seconds - m_card->elapsed));
  card.skippable = m_card->elapsed >= m_settings.skip_after_seconds;
  card.rewarded = pays_reward(m_card->kind);
  return card;
}

std::vector<BannerState> LocalCore::banners() const {
  std::lock_guard lock(m_mutex);
  std::vector<BannerState> out;
  for (const auto& slot : m_slots) {
    if (slot->kind != AdKind::banner) continue;
    BannerState b;
    b.unit = slot->unit;
    b.size = slot->size;
    b.position = slot->position;
    // Worked out on each call from the current screen size, so a change of settings moves the
    // banners without any update to their slots.
    b.rect = banner_rect(slot->size, slot->position, m_settings.screen_width, m_settings.screen_height);
    b.loaded = slot->state == AdSlot::State::loaded;
    b.visible = slot->on_screen;
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<ShownAd> LocalCore::shown() const {
  std::lock_guard lock(m_mutex);
  return m_shown;
}

std::vector<AdLoad> LocalCore::loads() const {
  std::lock_guard lock(m_mutex);
  return m_loads;
}

std::vector<VideoInit> LocalCore::video_inits() const {
  std::lock_guard lock(m_mutex);
  return m_video_inits;
}

RequestConfiguration LocalCore::request_configuration() const {
  std::lock_guard lock(m_mutex);
  return m_configuration;
}

bool LocalCore::ios_pause() const {
  std::lock_guard lock(m_mutex);
  return m_ios_pause;
}

int LocalCore::initializations_completed() const {
  std::lock_guard lock(m_mutex);
  return m_inits_completed;
}

// ---------------------------------------------------------------- primary network

void LocalCore::set_ios_pause(bool pause) {
  std::lock_guard lock(m_mutex);
  m_ios_pause = pause;
}

void LocalCore::set_request_configuration(const RequestConfiguration& configuration) {
  std::lock_guard lock(m_mutex);
  m_configuration = configuration;
}

void LocalCore::initialize(std::function<void(const InitializationStatus&)> on_complete) {
  std::lock_guard lock(m_mutex);
  // Even with no latency the callback waits for the next advance. Each call adds its own entry and
  // is answered separately.
  m_pending_inits.push_back(PendingInit{m_now + m_settings.init_latency, std::move(on_complete)});
}

std::shared_ptr<AdSlot> LocalCore::create_slot(AdKind kind, std::string_view unit, AdSize size, AdPosition position) {
  auto slot = std::make_shared<AdSlot>();
  slot->kind = kind;
  slot->unit = std::string(unit);
  slot->size = size;
  slot->position = position;
  std::lock_guard lock(m_mutex);
  m_slots.push_back(slot);
  return slot;
}

// Replaces the whole set instead of merging it, so a handler missing from the new set goes silent.
// A closed slot refuses new handlers, since release has already dropped its old ones.
void LocalCore::subscribe(const std::shared_ptr<AdSlot>& slot, AdEvents events) {
  {
    std::lock_guard lock(slot->handler_mutex);
    if (slot->closed) return;
    std::swap(slot->events, events);
  }
  // The old handlers (now in `events`) are destroyed here, off the lock.
}

void LocalCore::load(const std::shared_ptr<AdSlot>& slot, const AdRequest& request, std::optional<std::string_view> unit) {
  std::lock_guard lock(m_mutex);
  if (slot->released) return;
  if (unit) slot->unit = std::string(*unit);
  m_loads.push_back(AdLoad{slot->kind, slot->unit, request});
  slot->state = AdSlot::State::loading;
  // Loading again before the first result is due replaces that load: calls at 2.0 and 2.5 with a
  // latency of 1 give one result, at 3.5. Both calls are still recorded.
  slot->load_due = m_now + m_settings.load_latency;
}

void LocalCore::load_rewarded_interstitial(std::string_view unit, const AdRequest& request,
                                           PrimaryAdNetwork::RewardedInterstitialLoaded on_loaded) {
  auto slot = std::make_shared<AdSlot>();
  slot->kind = AdKind::rewarded_interstitial;
  slot->unit = std::string(unit);
  // The game gets no handle yet; the slot list alone keeps the slot alive until complete_load
  // passes it on or drops it.
  slot->on_interstitial_loaded = std::move(on_loaded);
  std::lock_guard lock(m_mutex);
  m_loads.push_back(AdLoad{slot->kind, slot->unit, request});
  slot->state = AdSlot::State::loading;
  slot->load_due = m_now + m_settings.load_latency;
  m_slots.push_back(std::move(slot));
}

bool LocalCore::is_loaded(const AdSlot& slot) const {
  std::lock_guard lock(m_mutex);
  return !slot.released && slot.state == AdSlot::State::loaded;
}

void LocalCore::banner_set_hidden(const std::shared_ptr<AdSlot>& slot, bool hidden) {
  std::lock_guard lock(m_mutex);
  if (slot->released) return;
  // Hiding keeps the loaded state, so a later unhide shows the banner at once and records it as
  // displayed again. A banner hidden while loading stays off screen until it is unhidden.
  slot->hidden = hidden;
  if (hidden) {
    slot->on_screen = false;
  } else if (slot->state == AdSlot::State::loaded && !slot->on_screen) {
    slot->on_screen = true;
    record(AdKind::banner, slot->unit, ShownAd::Result::displayed);
  }
}

void LocalCore::show(const std::shared_ptr<AdSlot>& slot, std::function<void(const Reward&)> on_reward) {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    if (slot->released) return;
    std::string why;
    if (m_settings.fail_show)
      why = "The ad failed to show.";
    else if (slot->state != AdSlot::State::loaded)
      why = "The ad is not loaded.";
    else if (m_card)
      why = "Another ad is showing.";
    // A refused show leaves the slot's state alone, so an ad blocked by another card stays loaded
    // and can be shown later. The reward callback is dropped without being called.
    if (!why.empty()) {
      record(slot->kind, slot->unit, ShownAd::Result::failed);
      jobs.push_back(raise_error_job(slot, &AdEvents::failed_to_show, std::move(why)));
    } else {
      slot->state = AdSlot::State::showing;
      m_card = Card{slot->kind, slot->unit, slot, {}, std::move(on_reward), 0.0};
      jobs.push_back(raise_job(slot, &AdEvents::opening));
    }
  }
  enqueue(jobs);
}

void LocalCore::release(const std::shared_ptr<AdSlot>& slot) {
  // Declared before the m_mutex lock so that it is destroyed after it: the handlers' captures may
  // run code that calls back into the network. The two mutexes are taken one after the other,
  // never nested.
  AdEvents old;
  {
    std::lock_guard lock(slot->handler_mutex);
    slot->closed = true;
    std::swap(old, slot->events);
  }
  std::lock_guard lock(m_mutex);
  slot->released = true;
  slot->on_screen = false;
  // A card that is showing holds its own reference to the slot, so the ad still runs to its end,
  // with its slot events silenced.
  std::erase(m_slots, slot);
}

// ---------------------------------------------------------------- second network

void LocalCore::video_initialize(AdKind interface_kind, std::string_view game_id, bool test_mode) {
  std::lock_guard lock(m_mutex);
  m_video_inits.push_back(VideoInit{interface_kind, std::string(game_id), test_mode});
  // Both video interfaces share this state. Each call is recorded, but only the first starts the
  // wait for a video.
  if (m_video_initialised) return;
  m_video_initialised = true;
  m_video_ready_at = m_now + m_settings.load_latency;
}

bool LocalCore::placement_content_supported() const {
  std::lock_guard lock(m_mutex);
  return m_settings.placement_content_supported;
}

bool LocalCore::video_ready(std::string_view placement) const {
  std::lock_guard lock(m_mutex);
  return video_ready_locked(placement);
}

bool LocalCore::default_video_ready() const {
  std::lock_guard lock(m_mutex);
  return !m_settings.placements.empty() && video_ready_locked(m_settings.placements.front());
}

std::optional<PlacementContent> LocalCore::placement_content(std::string_view placement) const {
  std::lock_guard lock(m_mutex);
  // An unknown placement gives no value at all, whereas a known one that is not ready gives
  // no_fill.
  if (std::find(m_settings.placements.begin(), m_settings.placements.end(), placement) == m_settings.placements.end())
    return std::nullopt;
  return PlacementContent{std::string(placement),
                          video_ready_locked(placement) ? PlacementContentType::show_ad : PlacementContentType::no_fill};
}

void LocalCore::show_placement(const PlacementContent& content, ShowAdCallbacks callbacks) {
  if (content.type != PlacementContentType::show_ad) return;
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    // Readiness is checked again because the content is only a snapshot: another ad may have
    // started since it was fetched.
    if (m_settings.fail_show || !video_ready_locked(content.placement_id)) {
      record(AdKind::placement_video, content.placement_id, ShownAd::Result::failed);
      if (callbacks.finished) jobs.push_back([done = std::move(callbacks.finished)] { done(ShowResult::failed); });
    } else {
      if (callbacks.started) jobs.push_back(std::move(callbacks.started));
      m_card = Card{AdKind::placement_video, content.placement_id, nullptr, {std::move(callbacks.finished), {}}, {}, 0.0};
      m_ready_announced = false;
    }
  }
  enqueue(jobs);
}

void LocalCore::show_direct(std::string_view placement) {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(m_mutex);
    // Copied into a string because the jobs run later, when the caller's view may no longer be
    // valid.
    const std::string id(placement);
    if (m_settings.fail_show || !video_ready_locked(placement)) {
      record(AdKind::direct_video, id, ShownAd::Result::failed);
      const std::string message = m_settings.fail_show ? "The video failed to show." : "The placement is not ready.";
      jobs.push_back(listeners_job([message](VideoAdListener& l) { l.on_did_error(message); }));
      jobs.push_back(listeners_job([id](VideoAdListener& l) { l.on_did_finish(id, ShowResult::failed); }));
    } else {
      m_card = Card{AdKind::direct_video, id, nullptr, {}, {}, 0.0};
      m_ready_announced = false;
      jobs.push_back(listeners_job([id](VideoAdListener& l) { l.on_did_start(id); }));
    }
  }
  enqueue(jobs);
}

void LocalCore::add_listener(std::shared_ptr<VideoAdListener> listener) {
  if (!listener) return;
  std::lock_guard lock(m_listener_mutex);
  // Adding a listener twice has no effect, so it hears each event once.
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(std::move(listener));
}

void LocalCore::remove_listener(const VideoAdListener& listener) {
  std::shared_ptr<VideoAdListener> removed;  // released off the lock
  std::lock_guard lock(m_listener_mutex);
  // Matches by address. A listener removed while a job is going through its copy of the list can
  // still be called by that job.
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
    if (it->get() == &listener) {
      removed = std::move(*it);
      m_listeners.erase(it);
      break;
    }
}

}  // namespace hv::adnet_detail
