#pragma once
// The HTTP checker: a list of web addresses, each checked every `period`
// minutes by a pool of workers, with the outcome of its last check and its
// uptime.
//
// Who drives it: its owner (the page, or the report verb) calls everything
// from one thread: the item commands, Start/Pause/Stop, and the two ticks
// that the page's timers give (OnDispatchTick every second, OnMinuteTick
// every minute; tests call them directly). The workers report on their own
// threads: the answer is recorded at once under the item lock, and the
// observer hears OnItemChanged (on the worker thread, without any lock held)
// so that a view can redraw the row.
//
// Uptime counts minutes: a finished check adds its period to the item's
// total time, a check that got a status line adds it to its alive time too.
// A check cancelled by Stop or by deleting the item counts for nothing.
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "platform/IpAddress.h"
#include "monitor/XmlDatabase.h"
#include "tools/HttpRequest.h"
#include "tools/HttpThreadPool.h"

struct CHttpItem {
    uint64_t id = 0;              // stable while the item lives; never 0
    std::string url;
    std::string post;             // POST body, parameters joined by "&"
    bool methodPost = false;
    CIpAddress address;           // of the last good check; zero: none yet
    std::string status;
    std::time_t lastAnswer = 0;   // of the last good check
    uint32_t timeAlive = 0;       // minutes
    uint32_t timeTotal = 0;       // minutes
    uint32_t minuteCounter = 0;   // minutes since it was last queued
    uint32_t period = 10;         // minutes, 1-1440
    bool alive = false;
    bool checked = false;         // answered or failed since the start or since its address changed
    bool enabled = true;
    std::string countryCode;
    std::string country;
    std::optional<uint32_t> responseMs;  // of the last check that got a status line
};

struct CHttpCheckerOptions {
    uint32_t timeoutMs = 10000;
    bool keepIp = true;           // reuse the address of the last good check
    std::string userAgent;        // empty: no header
    std::string referer;          // empty: no header
    size_t threadCount = 1;       // 1-5
};

class IHttpCheckerObserver {
public:
    virtual ~IHttpCheckerObserver() = default;
    // An answer changed the item. Called on a worker thread.
    virtual void OnItemChanged(uint64_t id) = 0;
};

class CHttpChecker : public IHttpListener, public IHttpItemList {
public:
    enum class State { Running = 0, Paused = 1, Stopped = 2 };
    static constexpr uint32_t kMinPeriod = 1;
    static constexpr uint32_t kMaxPeriod = 1440;
    static constexpr size_t kMaxThreads = 5;

    using RequestFactory = std::function<std::unique_ptr<CHttpRequest>()>;
    // Country code and name of an address.
    using CountryLookup = std::function<std::pair<std::string, std::string>(const CIpAddress&)>;

    // libcurl requests with the system resolver, countries from the country database.
    static RequestFactory DefaultRequests();
    static CountryLookup DefaultCountries();

    explicit CHttpChecker(RequestFactory requests = DefaultRequests(), CountryLookup countries = DefaultCountries());
    ~CHttpChecker() override;
    CHttpChecker(const CHttpChecker&) = delete;
    CHttpChecker& operator=(const CHttpChecker&) = delete;

    void SetObserver(IHttpCheckerObserver* observer) { m_observer = observer; }
    // Takes effect at the next dispatch; the pool is resized unless stopped.
    void SetOptions(const CHttpCheckerOptions& options);
    const CHttpCheckerOptions& Options() const { return m_options; }

    // Appends an item and checks it at once (queued when no worker is idle).
    uint64_t AddItem(const CHttpItemData& data);
    // Replaces URL, post data, method, period and enabled. False when it is gone.
    bool ChangeItem(uint64_t id, const CHttpItemData& data);
    void DeleteItem(uint64_t id);
    bool ResetUptime(uint64_t id);
    // Queues the item for a check (Check Url).
    void CheckNow(uint64_t id);
    std::optional<CHttpItem> GetItem(uint64_t id) const;
    std::vector<CHttpItem> Items() const;
    size_t QueueLength() const;

    // Stopped -> running: workers, one minute tick at once. Paused -> running.
    void Start();
    void Pause();
    // Stops and removes every worker; queued items wait for the next Start.
    void Stop();
    State GetState() const { return m_state; }
    size_t WorkerCount() const { return m_pool.Count(); }

    void OnDispatchTick();
    void OnMinuteTick();

    // True once after anything the rule file keeps changed.
    bool TakeStoreNeeded();

    // IHttpItemList: loading appends without a check; the minute counter
    // starts at the period, so the first minute tick queues every enabled item.
    void AddHttpItem(const CHttpItemData& data) override;
    std::vector<CHttpItemData> GetHttpItems() override;

    // IHttpListener
    void OnTimedOut(CHttpRequest& request) override;
    void OnResponse(CHttpRequest& request) override;
    void OnFailure(CHttpRequest& request, uint32_t code) override;

private:
    uint64_t Append(const CHttpItemData& data);
    CHttpItem* Find(uint64_t id);
    const CHttpItem* Find(uint64_t id) const;
    // Hands the item to an idle worker; false when none is idle.
    bool Dispatch(uint64_t id);
    void Enqueue(uint64_t id);
    // Runs `change` on the item under the item lock, then tells the observer.
    template <typename Change>
    void Record(const CHttpRequest& request, Change change);

    RequestFactory m_requests;
    CountryLookup m_countries;
    CHttpCheckerOptions m_options;
    IHttpCheckerObserver* m_observer = nullptr;
    State m_state = State::Stopped;

    mutable Quill::CCriticalSection m_itemLock;
    std::vector<CHttpItem> m_items;
    uint64_t m_nextId = 1;
    bool m_storeNeeded = false;

    mutable Quill::CCriticalSection m_queueLock;
    std::deque<uint64_t> m_queue;

    CHttpThreadPool m_pool;  // last: its workers stop before the items go
};

// "%0.2f%%" of alive / total; "0.00%" while the total is 0.
std::string FormatHttpUptime(uint32_t timeAlive, uint32_t timeTotal);
// The status line's text after "HTTP/x.y ", up to its CR LF; nullopt when the
// answer has no "HTTP/".
std::optional<std::string> HttpStatusText(const std::string& response);
