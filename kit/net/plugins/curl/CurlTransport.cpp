// libcurl behind kit's HTTP exchange. An owner's requests share one multi handle, driven by the
// owner's thread's event loop: curl names the sockets to watch (QSocketNotifier) and when to look
// again (a single-shot QTimer); no thread of its own, no polling.
#include "ContentDecoder.h"
#include "ReplyHeaders.h"

#include "kit/core/Plugin.h"
#include "kit/net/NetworkModules.h"

#include <curl/curl.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <atomic>
#include <optional>
#include <vector>

namespace {

using kit::HttpExchange;
using kit::HttpHeaders;
using Clock = std::chrono::steady_clock;

// What Qt's network access followed by default, and the encodings it asked for.
constexpr long kMaxRedirects = 50;
constexpr char kAcceptEncoding[] = "zstd, br, gzip, deflate";
constexpr char kUserAgent[] = "Mozilla/5.0";
// What the compressed bodies of all an owner's transfers together may make in one turn of the event
// loop (a few milliseconds of work) before the rest waits for the next turn; an event stream's
// parser sees each turn's part. Shared, so that many transfers hold the loop no longer than one.
constexpr qint64 kDecodeSliceBytes = 256 * 1024;
// A body larger than this stops growing piece by piece (see takeBody()), and takes room for at
// most the larger one at once: a caller's bound may be far beyond what is worth holding ready.
constexpr qsizetype kMovableBodyBytes = 1024 * 1024;
constexpr qint64 kMaxReservedBodyBytes = 64 * 1024 * 1024;

// The Accept-Language Qt's network access sent: the system's locale, then anything.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

// The request's headers as curl takes them, with what Qt's network access added. As with Qt, a
// later header of the same name replaces an earlier one; curl's own "Accept: */*" and
// "Expect: 100-continue" are never sent.
curl_slist* headerList(const kit::HttpRequest& request)
{
    HttpHeaders headers;
    for (const auto& [name, value] : request.headers) {
        headers.removeIf([&name](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (!value.isNull())
            headers.append({name, value});
    }
    const auto has = [&headers](const char* name) {
        return std::any_of(headers.cbegin(), headers.cend(),
                           [name](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    };
    curl_slist* list = nullptr;
    const auto add = [&list](const QByteArray& line) {
        if (curl_slist* longer = curl_slist_append(list, line.constData()))
            list = longer;
    };
    for (const auto& [name, value] : headers)
        add(value.isEmpty() ? name + ';' : name + ": " + value); // "Name;" is curl's empty value
    if (!has("Accept"))
        add("Accept:");
    if (!has("Accept-Language"))
        add("Accept-Language: " + acceptLanguage());
    // curl's own form type for a body that names no type: Qt sent one only with a POST.
    if (request.body && request.method != "POST" && !has("Content-Type"))
        add("Content-Type:");
    if (request.method == "GET" && !request.body) {
        // No cache between here and the service may answer in its place.
        if (!has("Cache-Control"))
            add("Cache-Control: no-cache");
        if (!has("Pragma"))
            add("Pragma: no-cache");
    }
    add("Expect:");
    return list;
}

class Transfer;

// How a decoding thread asks the owner's thread for a turn: a write to an eventfd, which takes no
// lock that a thread kept off its processor could hold (posting a Qt event takes the receiving
// thread's queue lock). It lives as long as anyone may still write to it.
struct WakeChannel {
    WakeChannel() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeChannel()
    {
        if (fd >= 0)
            ::close(fd);
    }
    WakeChannel(const WakeChannel&) = delete;
    WakeChannel& operator=(const WakeChannel&) = delete;
    void signal() const
    {
        const quint64 one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    void drain() const
    {
        quint64 count = 0;
        (void)!::read(fd, &count, sizeof count);
    }
    const int fd;
};

// One owner's transfers on the owner's thread.
class Driver final : public QObject {
    Q_OBJECT
public:
    explicit Driver(QObject* owner);
    ~Driver() override;

    void add(Transfer* transfer);
    void remove(Transfer* transfer);
    // Ends a transfer's connection; it stays among the transfers whose news is told.
    void drop(Transfer* transfer);
    // Inside one of curl's calls: a transfer ended then is removed once the outermost returns.
    // (No notice is told inside curl's calls, so only our own callbacks run there.)
    [[nodiscard]] bool busy() const { return depth > 0; }
    void discardLater(Transfer* transfer);
    // What this turn may still make of the transfers' compressed bodies, and what was made.
    [[nodiscard]] qint64 sliceRoom() const { return sliceLeft; }
    void spend(qint64 bytes);
    // The transfer's backlog is undone in a later turn, in order with the others', within the
    // turn's share; its notices are told after.
    void decodeLater(Transfer* transfer);
    void forget(Transfer* transfer);
    // Where decoding threads ask for turns; without one (no eventfd to be had) a waiting
    // transfer looks again each turn.
    [[nodiscard]] std::shared_ptr<WakeChannel> wakeChannel() const { return wakeNotifier ? wakes : nullptr; }
    // Lets curl hand on what it held back for a transfer that paused its body.
    void unpause(Transfer* transfer);

private:
    struct Watch {
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
    };

    static int onSocket(CURL*, curl_socket_t socket, int what, void* driver, void*);
    static int onTimer(CURLM*, long timeoutMs, void* driver);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    // After curl's outermost call: what ended goes, what waited starts, and news is told.
    void settle();
    // A new turn's share, given to the transfers waiting for it in the order they asked.
    void decodeTurn();

    CURLM* const multi;
    QTimer timer;
    std::map<curl_socket_t, Watch> watches;
    std::vector<Transfer*> transfers; // those added, in the order they were
    std::vector<Transfer*> discarded; // ended inside curl's call, removed and deleted after it
    std::vector<Transfer*> waiting;   // started inside curl's call, added after it
    int depth = 0;                    // curl's calls on this driver's stack
    QTimer nextTurn;                  // the next turn of the event loop: a new share
    qint64 sliceLeft = kDecodeSliceBytes;
    std::deque<Transfer*> backlogs;   // transfers whose backlog waits for a turn
    const std::shared_ptr<WakeChannel> wakes = std::make_shared<WakeChannel>();
    std::unique_ptr<QSocketNotifier> wakeNotifier; // goes before the channel it reads
};

// One request's transfer: what curl's callbacks reach. What arrives is kept and told to its
// exchange once curl's call has returned, so a notice may end or delete the exchange or its owner,
// start others or run a nested event loop.
class Transfer final {
public:
    using Notices = HttpExchange::Notices;

    Transfer(Driver* driver, const kit::HttpRequest& request, std::chrono::milliseconds idleTimeout, Notices notices);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::optional<int> statusCode() const { return badLength ? std::nullopt : replyHeaders.status(); }
    bool isRunning() const { return !ended; }
    QByteArray readAll() { return std::exchange(body, {}); }
    QUrl url() const { return address; }
    HttpHeaders headers() const { return replyHeaders.headers(); }
    QString errorString() const;
    // A failure curl told, in this client's words.
    QString curlFailure() const;
    bool transportFailed() const { return fault != Fault::None || (ended && result != CURLE_OK); }
    // Its exchange is gone: nothing more is told, and the transfer ends with its connection.
    void abandon();

    CURL* handle() const { return easy; }
    // The transfer is over (curl's result), or its driver went first.
    void transferDone(CURLcode code);
    void driverGone();
    // A turn of the event loop for a compressed body's backlog: a slice of it is undone; true when
    // it is all undone and curl holds more of the body back (the transfer paused it).
    bool decodeTurn();
    void decodeLater();
    [[nodiscard]] bool takeWake() { return wakeAsked->exchange(false); }
    void unpauseFailed() { stop(fault == Fault::None ? Fault::Dropped : fault); }
    // Tells what happened since the last call; false once the exchange is gone (a notice may
    // destroy it).
    bool tellNews();

private:
    enum class Fault {
        None, HeadersTooLarge, HeadersCut, BadLength, TwoLengths, BadEncoding, BodyCut, StreamCut, OverBound, InsecureRedirect,
        TimedOut, PastDeadline, Dropped
    };

    static size_t onHeader(char* data, size_t size, size_t count, void* transfer);
    static size_t onBody(char* data, size_t size, size_t count, void* transfer);
    static int onProgress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    bool takeHeader(const QByteArray& line);
    // What curl knows of the exchange now.
    ReplyContext context() const;
    bool takeBody(QByteArrayView bytes);
    size_t takeCompressed(QByteArrayView bytes);
    // What this turn may still make of a compressed body.
    qint64 sliceRoom() const;
    // Undoes a slice of the compressed body within this turn's share; false when that failed it.
    bool undoSlice();
    // What transferDone() does once nothing of the body waits to be undone.
    void conclude(CURLcode code);
    // Ends the transfer here, outside curl's calls, with its connection.
    void stop(Fault why);
    // Refuses the reply, and curl ends the transfer. What was already decoded stays for a reader
    // of the body as it arrives (an event stream's whole events before the failure); a request
    // fails without it.
    bool fail(Fault why);
    void moved() { lastMoved = Clock::now(); }
    void checkIdle();
    void finish();

    QPointer<Driver> driver;
    CURL* const easy;
    curl_slist* const requestHeaders;
    const QByteArray postBody;
    const std::optional<qint64> maxBodyBytes;
    const std::chrono::milliseconds idleTimeout;
    const std::optional<std::chrono::milliseconds> deadline;
    const bool headOnly;
    Notices notices;
    QPointer<QTimer> idleTimer;
    // A stage's thread asked for a turn (set there, taken here).
    const std::shared_ptr<std::atomic<bool>> wakeAsked = std::make_shared<std::atomic<bool>>(false);
    QPointer<QTimer> deadlineTimer;
    const Clock::time_point startedAt = Clock::now();
    Clock::time_point lastMoved = startedAt;
    curl_off_t lastUploaded = 0;
    char curlError[CURL_ERROR_SIZE] = {};

    QUrl address;
    ReplyHeaders replyHeaders;
    std::unique_ptr<ContentDecoder> decoder;
    bool decoderChosen = false;
    QString encodingError;
    bool curlPaused = false;                // curl holds body bytes back until the backlog is undone
    bool decoderAsleep = false;             // a stage's thread wakes the decoding once it has more
    std::optional<CURLcode> curlEndedEarly; // curl is done; the backlog is still being undone
    QByteArray body;
    qint64 bodyBytes = 0;
    bool badLength = false;
    Fault fault = Fault::None;
    bool ended = false;
    CURLcode result = CURLE_OK;
    // Not yet told.
    bool newHeaders = false;
    bool newBytes = false;
    bool newEnd = false;
    bool abandoned = false;
    // Tells the transfer's deletion to a notice that caused it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class Exchange final : public HttpExchange {
public:
    explicit Exchange(Transfer* transfer) : transfer(transfer) {}
    ~Exchange() override { transfer->abandon(); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    std::optional<int> statusCode() const override { return transfer->statusCode(); }
    bool isRunning() const override { return transfer->isRunning(); }
    QByteArray readAll() override { return transfer->readAll(); }
    QUrl url() const override { return transfer->url(); }
    HttpHeaders headers() const override { return transfer->headers(); }
    QString errorString() const override { return transfer->errorString(); }
    bool transportFailed() const override { return transfer->transportFailed(); }

private:
    Transfer* const transfer;
};

// --- Driver

Driver::Driver(QObject* owner)
    : QObject(owner)
    , multi(curl_multi_init())
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    nextTurn.setSingleShot(true);
    nextTurn.setInterval(0);
    connect(&nextTurn, &QTimer::timeout, this, [this] { decodeTurn(); });
    if (wakes->fd >= 0) {
        wakeNotifier = std::make_unique<QSocketNotifier>(qintptr(wakes->fd), QSocketNotifier::Read);
        connect(wakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
            wakes->drain();
            for (Transfer* transfer : transfers) {
                if (transfer->takeWake())
                    decodeLater(transfer);
            }
        });
    }
}

Driver::~Driver()
{
    // Their handles leave first: each connection closes now, and the exchanges fail.
    for (Transfer* transfer : std::exchange(transfers, {})) {
        curl_multi_remove_handle(multi, transfer->handle());
        transfer->driverGone();
    }
    for (Transfer* transfer : std::exchange(discarded, {})) {
        curl_multi_remove_handle(multi, transfer->handle());
        delete transfer;
    }
    for (Transfer* transfer : std::exchange(waiting, {}))
        transfer->driverGone();
    curl_multi_cleanup(multi);
    for (auto& [socket, watch] : watches) {
        delete watch.read;
        delete watch.write;
    }
}

void Driver::add(Transfer* transfer)
{
    if (depth > 0) {
        waiting.push_back(transfer); // started from a notice inside curl's call: added after it
        return;
    }
    transfers.push_back(transfer);
    // Starts at the next turn of the event loop: curl asks for a time-out of zero.
    curl_multi_add_handle(multi, transfer->handle());
}

void Driver::remove(Transfer* transfer)
{
    const auto it = std::find(transfers.begin(), transfers.end(), transfer);
    if (it == transfers.end())
        return;
    transfers.erase(it);
    forget(transfer);
    // A transfer still running ends here with its connection, which is never reused.
    curl_multi_remove_handle(multi, transfer->handle());
}

void Driver::drop(Transfer* transfer) { curl_multi_remove_handle(multi, transfer->handle()); }

void Driver::discardLater(Transfer* transfer)
{
    if (const auto waits = std::find(waiting.begin(), waiting.end(), transfer); waits != waiting.end()) {
        waiting.erase(waits);
        delete transfer; // never added
        return;
    }
    const auto it = std::find(transfers.begin(), transfers.end(), transfer);
    if (it != transfers.end())
        transfers.erase(it);
    forget(transfer);
    discarded.push_back(transfer); // removing a handle curl no longer has does nothing
}

int Driver::onSocket(CURL*, curl_socket_t socket, int what, void* driver, void*)
{
    static_cast<Driver*>(driver)->watch(socket, what);
    return 0;
}

int Driver::onTimer(CURLM*, long timeoutMs, void* driver)
{
    QTimer& timer = static_cast<Driver*>(driver)->timer;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

void Driver::watch(curl_socket_t socket, int what)
{
    // Called from inside curl, perhaps from a notifier's own signal: a notifier no longer
    // wanted is switched off now and deleted later.
    const auto retire = [](QPointer<QSocketNotifier>& notifier) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        notifier = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        const auto it = watches.find(socket);
        if (it != watches.end()) {
            retire(it->second.read);
            retire(it->second.write);
            watches.erase(it);
        }
        return;
    }
    Watch& entry = watches[socket];
    const auto need = [this, socket](QPointer<QSocketNotifier>& notifier, QSocketNotifier::Type type, bool on) {
        if (!notifier) {
            if (!on)
                return;
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, events] { act(socket, events); });
        }
        notifier->setEnabled(on);
    };
    need(entry.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    need(entry.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void Driver::act(curl_socket_t socket, int events)
{
    int running = 0;
    ++depth;
    curl_multi_socket_action(multi, socket, events, &running);
    if (--depth > 0)
        return; // the outer call finishes the work
    settle();
}

void Driver::unpause(Transfer* transfer)
{
    // What curl held back is handed on inside this call; the rest of the body follows at the
    // next turn (curl asks for a time-out of zero).
    ++depth;
    const CURLcode handedOn = curl_easy_pause(transfer->handle(), CURLPAUSE_CONT);
    --depth;
    // Refused by the transfer itself (curl leaves the transfer running then): it ends here.
    if (handedOn != CURLE_OK)
        transfer->unpauseFailed();
    settle();
}

void Driver::spend(qint64 bytes)
{
    sliceLeft -= bytes;
    // The share is new once the event loop has gone round.
    if (bytes > 0 && !nextTurn.isActive())
        nextTurn.start();
}

void Driver::decodeLater(Transfer* transfer)
{
    if (std::find(backlogs.begin(), backlogs.end(), transfer) == backlogs.end())
        backlogs.push_back(transfer);
    if (!nextTurn.isActive())
        nextTurn.start();
}

void Driver::forget(Transfer* transfer)
{
    backlogs.erase(std::remove(backlogs.begin(), backlogs.end(), transfer), backlogs.end());
}

void Driver::decodeTurn()
{
    sliceLeft = kDecodeSliceBytes;
    const QPointer<Driver> self(this);
    // Each waiting transfer in turn, while the share lasts; one that wants more goes to the back.
    for (std::size_t count = backlogs.size(); count > 0 && !backlogs.empty() && sliceLeft > 0; --count) {
        Transfer* transfer = backlogs.front();
        backlogs.pop_front();
        if (transfer->decodeTurn())
            unpause(transfer); // told with the others once curl's call is over
        else
            (void)transfer->tellNews();
        if (!self)
            return; // a notice ended the owner
    }
    if (!backlogs.empty() && !nextTurn.isActive())
        nextTurn.start();
}

void Driver::settle()
{
    const QPointer<Driver> self(this);
    for (Transfer* transfer : std::exchange(discarded, {})) {
        curl_multi_remove_handle(multi, transfer->handle());
        delete transfer;
    }
    for (Transfer* transfer : std::exchange(waiting, {}))
        add(transfer);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->transferDone(message->data.result);
    }
    // Outside curl's calls: a notice may end any exchange, start another or, through its owner,
    // end this driver.
    const std::vector<Transfer*> told = transfers;
    for (Transfer* transfer : told) {
        if (!self)
            return;
        if (std::find(transfers.begin(), transfers.end(), transfer) != transfers.end())
            (void)transfer->tellNews();
    }
}

// --- Exchange

Transfer::Transfer(Driver* driver, const kit::HttpRequest& request, std::chrono::milliseconds idleTimeout, Notices notices)
    : driver(driver)
    , easy(curl_easy_init())
    , requestHeaders(headerList(request))
    , postBody(request.body.value_or(QByteArray()))
    , maxBodyBytes(request.maxReplyBytes)
    , idleTimeout(idleTimeout)
    , deadline(request.deadline)
    , headOnly(request.method == "HEAD")
    , notices(std::move(notices))
    , address(request.url)
    , replyHeaders(headOnly, maxBodyBytes)
{
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Asked for, and undone here rather than by curl: its decoders do not tell a compressed body
    // cut short by a clean close from a whole one.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
    // Several threads drive transfers: no signals (and no alarm) of curl's own.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its name is looked up leaves the lookup's thread to finish alone
    // instead of waiting for it (up to the system resolver's whole time-out).
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    if (deadline)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(deadline->count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Certificates are checked against the system's store (curl's default); a test's own server
    // is trusted by naming its certificate here, never by checking less.
    const QByteArray authorities = qgetenv("TALQO_CA_BUNDLE");
    if (!authorities.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.constData());
    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (headOnly) {
        // Its reply has no body, whatever its headers say of one: its length is not read at all.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    } else {
        // The body goes out whole with its length: never chunked, and a POST without one says
        // "Content-Length: 0".
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    idleTimer = new QTimer(driver);
    idleTimer->setSingleShot(true);
    QObject::connect(idleTimer, &QTimer::timeout, idleTimer, [this] { checkIdle(); });
    idleTimer->start(idleTimeout);
    if (deadline) {
        // curl holds a transfer to its deadline only while it runs, not while its body waits to be
        // decoded: this one acts in either case.
        deadlineTimer = new QTimer(driver);
        deadlineTimer->setSingleShot(true);
        deadlineTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(deadlineTimer, &QTimer::timeout, deadlineTimer, [this] {
            if (ended || abandoned)
                return;
            stop(Fault::PastDeadline);
            (void)tellNews();
        });
        deadlineTimer->start(*deadline);
    }
    driver->add(this);
}

Transfer::~Transfer()
{
    *alive = false;
    // Its decoding is not waited for (the stage's own end waits for nothing); a turn its thread
    // still asks for reaches only the flag it shares.
    decoder.reset();
    for (QTimer* timer : {idleTimer.data(), deadlineTimer.data()}) {
        if (timer) {
            timer->stop();
            timer->disconnect(); // a turn asked for before may still start it
            timer->deleteLater();
        }
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(requestHeaders);
}

void Transfer::abandon()
{
    abandoned = true;
    notices = {};
    if (idleTimer)
        idleTimer->stop();
    if (deadlineTimer)
        deadlineTimer->stop();
    if (driver && driver->busy()) {
        driver->discardLater(this); // curl is still inside this transfer's callbacks
        return;
    }
    if (driver)
        driver->remove(this);
    delete this;
}

QString Transfer::errorString() const
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::HeadersTooLarge:
        return QStringLiteral("the reply's headers do not end");
    case Fault::HeadersCut:
        return QStringLiteral("the connection closed before the reply's headers ended");
    case Fault::BadLength:
        return QStringLiteral("the reply declares a body length that is not a number of bytes");
    case Fault::TwoLengths:
        return QStringLiteral("the reply declares two different body lengths");
    case Fault::BadEncoding:
        return encodingError;
    case Fault::BodyCut:
        return QStringLiteral("the connection closed before the reply's compressed body ended");
    case Fault::StreamCut:
        return QStringLiteral("the reply's compressed body is cut short: its compressed stream does not end");
    case Fault::OverBound:
        return QStringLiteral("the reply body is larger than %1 bytes").arg(*maxBodyBytes);
    case Fault::InsecureRedirect:
        return QStringLiteral("a redirect from https to another scheme was refused");
    case Fault::TimedOut:
        return QStringLiteral("no data moved for %1 ms").arg(idleTimeout.count());
    case Fault::PastDeadline:
        return QStringLiteral("the whole reply did not arrive within %1 ms").arg(deadline->count());
    case Fault::Dropped:
        return QStringLiteral("the request was dropped");
    }
    const std::optional<int> status = replyHeaders.status();
    if (replyHeaders.proxyRefused()) {
        return QStringLiteral("the proxy refused to connect to %1: %2 %3")
            .arg(address.toString(), QString::number(status.value_or(0)), ReplyHeaders::readableReason(replyHeaders.reason()));
    }
    if (!ended)
        return {};
    if (result != CURLE_OK)
        return curlFailure();
    if (status && *status >= 400) {
        const QByteArray& reason = replyHeaders.reason();
        return QStringLiteral("Error transferring %1 - server replied: %2")
            .arg(address.toString(), reason.isEmpty() ? QString::number(*status) : ReplyHeaders::readableReason(reason));
    }
    return {};
}

QString Transfer::curlFailure() const
{
    const HttpHeaders& headers = replyHeaders.headers();
    switch (result) {
    case CURLE_OUT_OF_MEMORY:
        // A status or header line longer than curl takes is refused as if memory ran out.
        if (!replyHeaders.status())
            return QStringLiteral("the reply's headers do not end");
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        // curl refuses a chain of more codings than it takes before this client sees it.
        return ContentDecoder::tooManyCodings();
    case CURLE_OPERATION_TIMEDOUT:
        if (deadline)
            return QStringLiteral("the whole reply did not arrive within %1 ms").arg(deadline->count());
        return QStringLiteral("the server did not answer in time");
    case CURLE_PARTIAL_FILE:
        if (!kit::headerValue(headers, "Content-Length").isNull())
            return QStringLiteral("the connection closed before the reply's body reached its declared length");
        return QStringLiteral("the connection closed before the reply's last chunk");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
        long error = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
        if (error == ECONNRESET)
            return QStringLiteral("the connection was reset before the reply ended");
        if (kit::headerValue(headers, "Transfer-Encoding").toLower().contains("chunked"))
            return QStringLiteral("the reply's chunked body is damaged or cut short");
        return QStringLiteral("the connection broke before the reply ended");
    }
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection without a reply");
    case CURLE_WEIRD_SERVER_REPLY:
        // The one reply header curl reads as a number itself, before this client sees it.
        if (QByteArrayView(curlError).startsWith("Invalid Content-Length"))
            return QStringLiteral("the reply declares a body length that is not a number of bytes");
        return QStringLiteral("the reply is not HTTP as this client reads it");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the server's name could not be looked up");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("the proxy's name could not be looked up");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("could not connect to the server");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the server's certificate is not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the secure connection could not be made");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("the reply redirected more than %1 times").arg(kMaxRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("a redirect to a scheme other than http and https was refused");
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("the request was dropped");
    default:
        break;
    }
    return QStringLiteral("the request failed (transfer error %1)").arg(int(result));
}

void Transfer::transferDone(CURLcode outcome)
{
    if (ended)
        return;
    // Ended well or not by curl (a cut, a reset), what the stages hold is undone and handed on
    // before the end is told, turn by turn; a failure of this client's own is told at once.
    if (fault == Fault::None && decoder && decoder->pending()) {
        curlEndedEarly = outcome;
        decodeLater();
        return;
    }
    conclude(outcome);
}

void Transfer::conclude(CURLcode outcome)
{
    // A proxy's refusal is the reply, whatever curl makes of the tunnel it did not get.
    result = replyHeaders.proxyRefused() ? CURLE_OK : outcome;
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        address = QUrl(QString::fromUtf8(effective));
    if (!replyHeaders.status() && fault == Fault::None && result == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        // A reply curl ended at its headers without following (a redirect past the limit): those
        // headers are the reply's. Closed before the blank line, it is no reply.
        if (!replyHeaders.adoptLast(code))
            fault = Fault::HeadersCut;
        else if (replyHeaders.status())
            newHeaders = true;
    }
    if (fault == Fault::None && result == CURLE_OK && decoder && !decoder->whole()) {
        // A body whose length or last chunk came whole holds a stream cut short by the server;
        // one without either ended with the connection.
        const HttpHeaders& finalHeaders = replyHeaders.headers();
        const bool delimited = !kit::headerValue(finalHeaders, "Content-Length").isNull()
            || kit::headerValue(finalHeaders, "Transfer-Encoding").toLower().contains("chunked");
        fault = delimited ? Fault::StreamCut : Fault::BodyCut;
    }
    finish();
}

void Transfer::driverGone()
{
    driver = nullptr;
    // Its owner is going: notices would reach what it is taking with it.
    notices = {};
    if (!ended) {
        fault = Fault::Dropped;
        ended = true;
    }
}

void Transfer::finish()
{
    ended = true;
    newEnd = true;
    if (idleTimer)
        idleTimer->stop();
    if (deadlineTimer)
        deadlineTimer->stop();
    if (driver)
        driver->forget(this);
}

void Transfer::stop(Fault why)
{
    fault = why;
    if (driver)
        driver->drop(this);
    finish();
}

bool Transfer::tellNews()
{
    // A notice is copied first: it may destroy this exchange, and itself with it.
    const std::weak_ptr<bool> stillHere = alive;
    const auto tell = [&](bool& pending, std::function<void()> Notices::*which) {
        if (!std::exchange(pending, false))
            return true;
        const std::function<void()> notice = notices.*which;
        if (notice)
            notice();
        const std::shared_ptr<bool> here = stillHere.lock();
        return here && *here && !abandoned;
    };
    return tell(newHeaders, &Notices::headersArrived) && tell(newBytes, &Notices::bytesArrived)
        && tell(newEnd, &Notices::finished);
}

void Transfer::checkIdle()
{
    if (ended)
        return;
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastMoved);
    if (quiet < idleTimeout) {
        idleTimer->start(idleTimeout - quiet);
        return;
    }
    stop(Fault::TimedOut);
    (void)tellNews();
}

bool Transfer::fail(Fault why)
{
    fault = why;
    return false;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* transfer)
{
    auto* self = static_cast<Transfer*>(transfer);
    const size_t bytes = size * count;
    if (self->abandoned)
        return 0;
    self->moved();
    return self->takeHeader(QByteArray(data, qsizetype(bytes))) ? bytes : 0;
}

ReplyContext Transfer::context() const
{
    ReplyContext known;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &known.replyCode);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &known.tunnelCode);
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    known.url = QUrl(QString::fromUtf8(current ? current : ""));
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &known.port);
    char* ip = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    known.ip = QString::fromLatin1(ip ? ip : "");
    return known;
}

bool Transfer::takeHeader(const QByteArray& raw)
{
    const bool known = replyHeaders.status().has_value();
    switch (replyHeaders.take(raw, context())) {
    case ReplyHeaders::Fault::None:
        break;
    case ReplyHeaders::Fault::TooLarge:
        return fail(Fault::HeadersTooLarge);
    case ReplyHeaders::Fault::BadLength:
        badLength = true;
        return fail(Fault::BadLength);
    case ReplyHeaders::Fault::TwoLengths:
        badLength = true;
        return fail(Fault::TwoLengths);
    case ReplyHeaders::Fault::OverBound:
        return fail(Fault::OverBound);
    case ReplyHeaders::Fault::InsecureRedirect:
        return fail(Fault::InsecureRedirect);
    }
    if (!known && replyHeaders.status())
        newHeaders = true;
    return true;
}

bool Transfer::takeBody(QByteArrayView bytes)
{
    if (maxBodyBytes && bodyBytes + bytes.size() > *maxBodyBytes)
        return fail(Fault::OverBound);
    // A body growing large takes room for its whole bound at once (memory is used only as it is
    // written): it is never moved again, so no turn copies all that came before.
    const qsizetype grown = body.size() + bytes.size();
    if (maxBodyBytes && grown > body.capacity() && grown > kMovableBodyBytes && grown < kMaxReservedBodyBytes)
        body.reserve(qsizetype(std::min(*maxBodyBytes, kMaxReservedBodyBytes)));
    bodyBytes += bytes.size();
    body.append(bytes.data(), bytes.size());
    newBytes = true;
    return true;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* transfer)
{
    auto* self = static_cast<Transfer*>(transfer);
    const size_t bytes = size * count;
    if (self->abandoned || self->replyHeaders.proxyRefused())
        return 0;
    self->moved();
    // The final reply's codings, once its headers are whole (curl reads past a redirect's body).
    // Every stage's output counts against the body's bound.
    if (self->replyHeaders.status() && !std::exchange(self->decoderChosen, true)) {
        // A stage decoding on its own thread asks for the next turn from there.
        ContentDecoder::Wake wake;
        if (const std::shared_ptr<WakeChannel> channel = self->driver ? self->driver->wakeChannel() : nullptr)
            wake = [asked = self->wakeAsked, channel] {
                asked->store(true);
                channel->signal();
            };
        self->decoder = ContentDecoder::forCodings(kit::headerValue(self->replyHeaders.headers(), "Content-Encoding"),
                                                   self->maxBodyBytes, &self->encodingError, std::move(wake));
        if (!self->encodingError.isEmpty()) {
            self->fail(Fault::BadEncoding);
            return 0;
        }
    }
    const QByteArrayView piece(data, qsizetype(bytes));
    if (!self->decoder)
        return self->takeBody(piece) ? bytes : 0;
    return self->takeCompressed(piece);
}

size_t Transfer::takeCompressed(QByteArrayView bytes)
{
    // Taken only once what came before is undone and while this turn has room: otherwise curl
    // keeps them, reads nothing more meanwhile, and hands them on again once unpaused.
    if (decoder->pending() || sliceRoom() <= 0) {
        curlPaused = true;
        decodeLater();
        return CURL_WRITEFUNC_PAUSE;
    }
    decoder->feed(bytes);
    if (!undoSlice())
        return 0;
    if (decoder->pending() && !decoderAsleep)
        decodeLater();
    return size_t(bytes.size());
}

qint64 Transfer::sliceRoom() const { return driver ? driver->sliceRoom() : kDecodeSliceBytes; }

bool Transfer::undoSlice()
{
    const qint64 before = decoder->made();
    const ContentDecoder::Outcome outcome
        = decoder->undo(sliceRoom(), [this](QByteArrayView decoded) { return takeBody(decoded); });
    const qint64 made = decoder->made() - before;
    if (driver)
        driver->spend(made);
    // Woken by the stage's thread; without a way for it to wake this one, looked at each turn.
    decoderAsleep = outcome == ContentDecoder::Outcome::Waiting && driver && driver->wakeChannel();
    if (made > 0)
        moved();
    switch (outcome) {
    case ContentDecoder::Outcome::Done:
    case ContentDecoder::Outcome::More:
    case ContentDecoder::Outcome::Waiting:
        return true;
    case ContentDecoder::Outcome::Damaged:
        encodingError = decoder->damage();
        return fail(Fault::BadEncoding);
    case ContentDecoder::Outcome::OverBound:
        return fail(Fault::OverBound);
    case ContentDecoder::Outcome::Stopped:
        break; // the body's own bound, already told
    }
    return false;
}

void Transfer::decodeLater()
{
    if (driver && !ended)
        driver->decodeLater(this);
}

bool Transfer::decodeTurn()
{
    if (ended || abandoned || !decoder)
        return false;
    // curl holds the transfer to its deadline only while it runs: the backlog is held here.
    if (deadline && Clock::now() - startedAt >= *deadline) {
        fail(Fault::PastDeadline);
        stop(Fault::PastDeadline);
        return false;
    }
    if (decoder->pending()) {
        if (!undoSlice()) {
            stop(fault);
            return false;
        }
        if (decoder->pending()) {
            if (!decoderAsleep)
                decodeLater();
            return false;
        }
    }
    if (curlEndedEarly) {
        conclude(*curlEndedEarly);
        return false;
    }
    return std::exchange(curlPaused, false);
}

int Transfer::onProgress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* self = static_cast<Transfer*>(transfer);
    if (self->abandoned)
        return 1;
    if (uploaded > self->lastUploaded) {
        self->lastUploaded = uploaded;
        self->moved();
    }
    return 0;
}

class CurlTransport final : public kit::HttpTransport {
public:
    std::unique_ptr<HttpExchange> start(QObject* owner, const kit::HttpRequest& request,
                                        std::chrono::milliseconds transferTimeout, HttpExchange::Notices notices) override
    {
        auto* driver = owner->findChild<Driver*>(QString(), Qt::FindDirectChildrenOnly);
        if (!driver)
            driver = new Driver(owner);
        return std::make_unique<Exchange>(new Transfer(driver, request, transferTimeout, std::move(notices)));
    }
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_curl()
{
    // Made once (the loader's own once): curl's global set-up runs before any transfer.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return static_cast<kit::HttpTransport*>(new CurlTransport);
}

#include "CurlTransport.moc"
