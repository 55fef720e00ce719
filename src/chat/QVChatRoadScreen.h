#pragma once
#include "chat/QVChatInputScreen.h"
#include "model/QVChatModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVChatFrameModel;
class QVTimer;

// The road of one question as both chat screens run it, written once: on the shared input bar,
// keyboard and table (QVChatInputScreen), the answer's rows, the reveal, its end, failure and
// stop, the row copy, and the stored rows laid out off the main thread. What differs between the
// screens (store and file, the request, the greeting, the clear, the control states, the layout
// below the bar) stays in each screen behind the hooks below.
class QVChatRoadScreen : public QVChatInputScreen {
public:
    using Frames = std::vector<std::shared_ptr<QVChatFrameModel>>;

    static constexpr double kRevealInterval = 0.05;

    ~QVChatRoadScreen() override;

    void stopButtonClick() override;
    virtual void clearClick() = 0;
    void applicationWillTerminate() override;

    Frames sendFrameModels;
    QVChatModels chatModels;
    std::shared_ptr<QVChatModel> emptyModel;
    std::shared_ptr<QVChatFrameModel> emptyFModel;
    std::shared_ptr<QVTimer> wordsTimer;
    QStringList wordsOnes;
    int wordsAdd = -1;
    QString wordsAddText;

protected:
    explicit QVChatRoadScreen(QObject* owner);

    // ---- hooks: where the screens differ ----
    virtual void setClearHidden(bool hidden) = 0;
    // Saves what recordsToSave() gives now on the save queue; then `saved`, if any, on the main
    // queue once that save is on the disk, while the screen lives.
    virtual void saveChatRecords(std::function<void()> saved = {}) = 0;
    virtual void restoreChatInput() = 0;
    virtual void showReplyFailure();

    // Reads the stored records with `read` and lays their rows out on a global queue; `install`
    // gets both on the main queue, only while the screen lives. `read` is handed the flag that
    // is set when the screen goes, and may give up once it is.
    void layOutStoredRows(std::function<std::optional<QVChatModels>(const std::atomic<bool>* gone)> read,
                          std::function<void(std::optional<QVChatModels> stored, Frames frames)> install);

    // ---- the road ----
    // Send steps up to the request: question, waiting and answer rows, the answering controls,
    // the input emptied and re-fitted, the table at the end; `request` once the question is on
    // the disk, if its answer is still awaited.
    void addQuestionRows(const QString& text, std::function<void()> request);
    // What a store runs once its save is settled for `saved`, if any: `saved` on the main queue,
    // while the screen lives (none for none).
    [[nodiscard]] std::function<void()> onMainOnceSaved(std::function<void()> saved);
    void handleChatReply(const std::optional<QByteArray>& data, bool success);
    void wordsShowOneByOne();
    void removeLoadingRow();
    void finishReply(bool failed);
    void saveChatAndRestoreInput();
    void scheduleRestoreChatInput();
    void stopRevealTimer();
    // Ends the answer under way where it stands: what was shown stays, marked as stopped.
    void stopAnswer();
    void copyRowText(const std::shared_ptr<QVChatModel>& record);
    // What a save writes now: the rows on screen, or while an answer is under way the question
    // with its answer marked stopped.
    [[nodiscard]] QVChatModels recordsToSave() const;
    // The rows on screen before the question under way (its question, waiting and answer rows).
    [[nodiscard]] QVChatModels recordsBeforeQuestion() const;
    [[nodiscard]] bool isAnswerUnderWay() const { return answerUnderWay; }

    // Rows and cells.
    [[nodiscard]] int rowCount() const override { return int(sendFrameModels.size()); }
    [[nodiscard]] QVBubbleFrameModel& frameAtRow(int row) const override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

private:
    // Runs `step` on the main queue while the screen lives.
    void onMainWhileAlive(std::function<void()> step);

    // From a question's rows until its answer has ended, failed or been stopped; replies that
    // come after that are dropped.
    bool answerUnderWay = false;
    // Set when the screen goes, for work on other threads that is only for it.
    std::shared_ptr<std::atomic<bool>> screenGone = std::make_shared<std::atomic<bool>>(false);
};
