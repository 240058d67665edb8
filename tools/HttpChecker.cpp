/*
 * Keeps the list of checked web addresses and schedules their checks. Minute ticks and CheckNow
 * put item ids on a queue without duplicates; dispatch ticks and AddItem hand ids to idle pool
 * workers, copying what the worker needs into a job under the item lock. Workers report back
 * through OnResponse, OnFailure and OnTimedOut, which go through Record to update the item under
 * that lock and then tell the observer. Where both locks are held, the item lock is taken first.
 * m_storeNeeded marks changes that TakeStoreNeeded reports once.
 */
#include "tools/HttpChecker.h"

#include <algorithm>
#include <cstdio>

#include "app/Language.h"
#include "app/StringIds.h"
#include "names/CountryDatabase.h"
#include "tools/HttpUrl.h"

namespace {

// The status text of a failure code.
uint32_t FailureString(uint32_t code) {
    // Maps a request failure code to a string id; codes without their own text fall to the generic
    // request failure.
    switch (code) {
    case CHttpRequest::kResolveFailed: return IDS_HOST_NOT_RESOLVED;
    case 2: return IDS_HTTP_STATUS_CODE_2;
    case CHttpRequest::kConnectFailed: return IDS_CONNECT_FAILED;
    case CHttpRequest::kSendFailed: return IDS_SEND_FAILED;
    case CHttpRequest::kWaitFailed: return IDS_HTTP_STATUS_NO_DATA;
    default: return IDS_REQUEST_FAILED;
    }
}

// Failures of the site, of its certificate and of its name keep the item in
// the periodic checks: its row says why, and the next period tries again (a
// name that does not resolve now may resolve after the network is back).
// Only a failure of the program itself takes it out until the user enables
// it again.
bool KeepsItemEnabled(uint32_t code) {
    return code == CHttpRequest::kConnectFailed || code == CHttpRequest::kSendFailed ||
           code == CHttpRequest::kWaitFailed || code == CHttpRequest::kCertificateFailed ||
           code == CHttpRequest::kResolveFailed;
}

// Certificates this close to their end are mentioned in the status.
constexpr int kCertificateWarningDays = 14;

}  // namespace

std::string FormatHttpUptime(uint32_t timeAlive, uint32_t timeTotal) {
    // A zero total gives 0 rather than a division by zero; 45 alive of 60 total minutes formats as
    // "75.00%".
    const double percent = timeTotal ? double(timeAlive) / double(timeTotal) * 100.0 : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f%%", percent);
    return text;
}

// Starts at the first "HTTP/" anywhere in the response and takes what follows its first space:
// "HTTP/1.1 200 OK\r\n..." gives "200 OK". No space after it gives an empty string, and no CR LF
// gives the rest of the response.
std::optional<std::string> HttpStatusText(const std::string& response) {
    const size_t http = response.find("HTTP/");
    if (http == std::string::npos) return std::nullopt;
    const size_t blank = response.find(' ', http);
    if (blank == std::string::npos) return std::string();
    const size_t end = response.find("\r\n", blank);
    return response.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
}

CHttpChecker::RequestFactory CHttpChecker::DefaultRequests() {
    // Each call builds a new request with its own curl transport and host lookup.
    return [] {
        return std::make_unique<CHttpRequest>(CreateCurlHttpTransport(), platform::CreateHostAddressLookup());
    };
}

CHttpChecker::CountryLookup CHttpChecker::DefaultCountries() {
    // An address whose code has no name yields the code with an empty name.
    return [](const CIpAddress& address) {
        const CCountryDatabase& countries = CCountryDatabase::GetInstance();
        std::string code = countries.GetCountryCode(address);
        const std::string* name = countries.GetCountryName(code);
        return std::pair{code, name ? *name : std::string()};
    };
}

// The pool's factory makes this checker the listener of every worker's request, so answers come
// back through OnResponse, OnFailure and OnTimedOut. The lambda uses m_requests, which is
// declared, and so initialized, before m_pool.
CHttpChecker::CHttpChecker(RequestFactory requests, CountryLookup countries)
    : m_requests(std::move(requests)), m_countries(std::move(countries)), m_pool([this] {
          std::unique_ptr<CHttpRequest> request = m_requests();
          request->SetListener(this);
          return request;
      }) {}

// The queue is emptied first, then the workers stop; the members, items included, are destroyed
// only after this body has run.
CHttpChecker::~CHttpChecker() {
    {
        Quill::CAutoLock lock(m_queueLock);
        m_queue.clear();
    }
    m_pool.StopAll();
}

void CHttpChecker::SetOptions(const CHttpCheckerOptions& options) {
    m_options = options;
    // The thread count is kept within 1 to kMaxThreads: 0 becomes 1, 8 becomes 5. While stopped
    // only the stored count changes, and Start sizes the pool from it.
    m_options.threadCount = std::clamp<size_t>(options.threadCount, 1, kMaxThreads);
    if (m_state != State::Stopped) m_pool.SetCount(m_options.threadCount);
}

uint64_t CHttpChecker::Append(const CHttpItemData& data) {
    Quill::CAutoLock lock(m_itemLock);
    CHttpItem item;
    // Ids come from a counter that starts at 1 and only grows, so an id is never 0 and is not
    // handed out again after its item is deleted.
    item.id = m_nextId++;
    item.url = data.url;
    item.post = data.post;
    item.methodPost = data.methodPost;
    // A period outside 1 to 1440 minutes is clamped: 0 becomes 1, 2000 becomes 1440.
    item.period = std::clamp(data.period, kMinPeriod, kMaxPeriod);
    item.enabled = data.enabled;
    item.timeAlive = data.timeAlive;
    item.timeTotal = data.timeTotal;
    m_items.push_back(std::move(item));
    m_storeNeeded = true;
    return m_items.back().id;
}

uint64_t CHttpChecker::AddItem(const CHttpItemData& data) {
    const uint64_t id = Append(data);
    // Dispatch also returns true for an item already deleted, so only a busy pool leaves the id
    // queued.
    if (!Dispatch(id)) Enqueue(id);
    return id;
}

void CHttpChecker::AddHttpItem(const CHttpItemData& data) {
    // Append releases the item lock before it returns, so the lock is taken again to set the
    // counter.
    const uint64_t id = Append(data);
    Quill::CAutoLock lock(m_itemLock);
    CHttpItem* item = Find(id);
    // With the counter equal to the period, the first minute tick raises it past the period and
    // queues the item: period 10, counter 10 becomes 11, which is at least 10.
    item->minuteCounter = item->period;
}

std::vector<CHttpItemData> CHttpChecker::GetHttpItems() {
    Quill::CAutoLock lock(m_itemLock);
    std::vector<CHttpItemData> items;
    items.reserve(m_items.size());
    for (const CHttpItem& item : m_items)
        items.push_back({item.enabled, item.url, item.post, item.methodPost, item.period, item.timeAlive, item.timeTotal});
    return items;
}

bool CHttpChecker::ChangeItem(uint64_t id, const CHttpItemData& data) {
    Quill::CAutoLock lock(m_itemLock);
    CHttpItem* item = Find(id);
    if (!item) return false;
    // Only a new URL clears the address, country and alive state and marks the item unchecked;
    // uptime and the minute counter carry over either way.
    if (item->url != data.url) {
        // Another site: the address, country and answer of the old one no longer apply.
        item->address = CIpAddress{};
        item->alive = false;
        item->checked = false;
        item->countryCode.clear();
        item->country.clear();
    }
    item->url = data.url;
    item->post = data.post;
    item->methodPost = data.methodPost;
    item->period = std::clamp(data.period, kMinPeriod, kMaxPeriod);
    item->enabled = data.enabled;
    m_storeNeeded = true;
    return true;
}

void CHttpChecker::DeleteItem(uint64_t id) {
    {
        Quill::CAutoLock lock(m_queueLock);
        // A queued check of the item is dropped first; the queue lock is released before the item
        // lock is taken, keeping item-then-queue the only nesting order.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), id), m_queue.end());
    }
    Quill::CAutoLock lock(m_itemLock);
    const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const CHttpItem& item) { return item.id == id; });
    // An unknown id changes nothing and requests no store.
    if (it == m_items.end()) return;
    m_items.erase(it);
    m_storeNeeded = true;
}

bool CHttpChecker::ResetUptime(uint64_t id) {
    Quill::CAutoLock lock(m_itemLock);
    CHttpItem* item = Find(id);
    if (!item) return false;
    item->timeAlive = 0;
    item->timeTotal = 0;
    m_storeNeeded = true;
    return true;
}

void CHttpChecker::CheckNow(uint64_t id) {
    Quill::CAutoLock lock(m_itemLock);
    // Only queued here: the next dispatch tick hands it to a worker. Disabled items are queued
    // too, and an id already waiting is not added twice.
    if (Find(id)) Enqueue(id);
}

std::optional<CHttpItem> CHttpChecker::GetItem(uint64_t id) const {
    Quill::CAutoLock lock(m_itemLock);
    const CHttpItem* item = Find(id);
    return item ? std::optional<CHttpItem>(*item) : std::nullopt;
}

std::vector<CHttpItem> CHttpChecker::Items() const {
    Quill::CAutoLock lock(m_itemLock);
    return m_items;
}

size_t CHttpChecker::QueueLength() const {
    Quill::CAutoLock lock(m_queueLock);
    return m_queue.size();
}

void CHttpChecker::Start() {
    // The state is set to Running before the minute tick because OnMinuteTick does nothing in any
    // other state; from Paused only the state changes, with no extra tick.
    if (m_state == State::Stopped) {
        m_state = State::Running;
        m_pool.SetCount(m_options.threadCount);
        OnMinuteTick();
    }
    m_state = State::Running;
}

void CHttpChecker::Pause() {
    // Workers and queue stay as they are; the ticks simply return until Start.
    if (m_state == State::Running) m_state = State::Paused;
}

void CHttpChecker::Stop() {
    if (m_state == State::Stopped) return;
    // Queued ids are left for the next Start.
    m_pool.StopAll();
    m_state = State::Stopped;
}

void CHttpChecker::OnDispatchTick() {
    if (m_state != State::Running) return;
    // Drains the queue from the front while workers are idle. Ids of deleted items are dropped;
    // when no worker takes the popped id it is queued again at the tail and the tick ends, so [a,
    // b, c] becomes [b, c, a].
    for (;;) {
        uint64_t id = 0;
        {
            Quill::CAutoLock lock(m_queueLock);
            if (m_queue.empty()) return;
            id = m_queue.front();
            m_queue.pop_front();
        }
        {
            Quill::CAutoLock lock(m_itemLock);
            if (!Find(id)) continue;  // deleted meanwhile
        }
        if (!Dispatch(id)) {
            Enqueue(id);
            return;
        }
    }
}

void CHttpChecker::OnMinuteTick() {
    if (m_state != State::Running) return;
    Quill::CAutoLock lock(m_itemLock);
    for (CHttpItem& item : m_items) {
        if (!item.enabled) continue;
        // Counters advance only for enabled items. With period 10 and counter 0, the tenth tick
        // reaches 10, queues the item and resets the counter to 0.
        if (++item.minuteCounter >= item.period) {
            Enqueue(item.id);
            item.minuteCounter = 0;
        }
    }
}

bool CHttpChecker::TakeStoreNeeded() {
    Quill::CAutoLock lock(m_itemLock);
    // Reads and clears the flag in one step under the lock, so each change is reported once.
    return std::exchange(m_storeNeeded, false);
}

// Linear search by id; callers must hold m_itemLock, and the pointer stays valid only while they
// do, since appending or erasing may move items.
CHttpItem* CHttpChecker::Find(uint64_t id) {
    for (CHttpItem& item : m_items)
        if (item.id == id) return &item;
    return nullptr;
}

const CHttpItem* CHttpChecker::Find(uint64_t id) const {
    return const_cast<CHttpChecker*>(this)->Find(id);
}

// An idle worker is sought before the item is touched, so a busy pool costs no lock. The item's
// fields are copied into the job under the lock so the worker never reads m_items; the options are
// read outside it, being set from the owner's thread.
bool CHttpChecker::Dispatch(uint64_t id) {
    CHttpThread* worker = m_pool.IdleWorker();
    if (!worker) return false;
    CHttpJob job;
    {
        Quill::CAutoLock lock(m_itemLock);
        const CHttpItem* item = Find(id);
        if (!item) return true;  // gone: nothing left to dispatch
        job.item = id;
        job.url = item->url;
        job.postData = item->post;
        job.post = item->methodPost;
        job.address = item->address;
        job.period = item->period;
    }
    job.timeoutMs = m_options.timeoutMs;
    job.userAgent = m_options.userAgent;
    job.referer = m_options.referer;
    // Without KeepIp every check looks the host up, so that a site that
    // moved is followed whether or not its last check succeeded.
    job.resolveAgain = !m_options.keepIp;
    return worker->Dispatch(std::move(job));
}

// The linear duplicate check keeps each id in the queue at most once.
void CHttpChecker::Enqueue(uint64_t id) {
    Quill::CAutoLock lock(m_queueLock);
    if (std::find(m_queue.begin(), m_queue.end(), id) == m_queue.end()) m_queue.push_back(id);
}

template <typename Change>
void CHttpChecker::Record(const CHttpRequest& request, Change change) {
    // The item id comes from the request's job; if the item was deleted meanwhile nothing is
    // recorded and the observer is not told. The observer is called after the lock is released, so
    // it can take the item lock itself.
    const uint64_t id = request.Job().item;
    {
        Quill::CAutoLock lock(m_itemLock);
        CHttpItem* item = Find(id);
        if (!item) return;
        item->checked = true;
        change(*item);
    }
    if (m_observer) m_observer->OnItemChanged(id);
}

void CHttpChecker::OnTimedOut(CHttpRequest& request) {
    // A time-out adds no minutes to the total or alive time.
    Record(request, [](CHttpItem& item) {
        item.status = GetString(IDS_HTTP_STATUS_TIMEOUT);
        item.alive = false;
        item.responseMs.reset();
    });
}

void CHttpChecker::OnResponse(CHttpRequest& request) {
    const std::optional<std::string> status = HttpStatusText(request.Response());
    std::pair<std::string, std::string> country;
    // The country is looked up before Record takes the item lock, and only when a status line came
    // back.
    if (status) country = m_countries ? m_countries(request.Address()) : std::pair<std::string, std::string>{};
    Record(request, [&](CHttpItem& item) {
        const uint32_t period = request.Job().period;
        item.timeTotal += period;
        m_storeNeeded = true;
        if (!status) {
            // Nothing that looks like HTTP came back: the site is not up.
            // After a time-out the time-out stays the status.
            if (!request.TimedOut()) item.status = GetString(IDS_HTTP_STATUS_NO_DATA);
            item.alive = false;
            item.responseMs.reset();
            return;
        }
        item.status = *status;
        // A negative day count adds nothing; 0 to 13 days left appends the warning in parentheses
        // after the status line.
        const int days = request.CertificateDaysLeft();
        if (days >= 0 && days < kCertificateWarningDays)
            item.status += " (" + GetString(IDS_HTTP_STATUS_CERT_DAYS, "$(days)", std::to_string(days)) + ")";
        item.timeAlive += period;
        item.lastAnswer = std::time(nullptr);
        item.address = request.Address();
        item.alive = true;
        item.responseMs = request.ResponseMs();
        item.countryCode = country.first;
        item.country = country.second;
    });
}

void CHttpChecker::OnFailure(CHttpRequest& request, uint32_t code) {
    Record(request, [&](CHttpItem& item) {
        // Each failure adds the period to the total time only, lowering the uptime share.
        item.timeTotal += request.Job().period;
        item.status = code == CHttpRequest::kCertificateFailed
                          ? GetString(IDS_HTTP_STATUS_CERTIFICATE) + request.CertificateError()
                          : GetString(FailureString(code));
        // A connect failure replaces the generic text with one naming the URL's host and port.
        if (code == CHttpRequest::kConnectFailed) {
            const CHttpTarget target = SplitHttpUrl(request.Job().url);
            item.status = FillFields(GetString(IDS_CONNECT_FAILED_TO), {target.HostText(), std::to_string(target.port)});
        }
        item.alive = false;
        item.responseMs.reset();
        // Codes outside KeepsItemEnabled disable the item, so minute ticks skip it; CheckNow can
        // still queue it.
        item.enabled = KeepsItemEnabled(code);
        m_storeNeeded = true;
    });
}
