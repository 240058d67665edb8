/*
 * Checks that CQuillSubject calls Update on its observers in the order they were attached, once
 * per attachment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/QuillSubject.h"

namespace {

struct Recorder : IQuillObserver {
    explicit Recorder(std::vector<int>& log, int id) : log(log), id(id) {}
    void Update(CQuillSubject*) override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

TEST(QuillSubject, NotifiesInOrderAndDetachRemovesEveryOccurrence) {
    std::vector<int> log;
    Recorder a(log, 1), b(log, 2);
    CQuillSubject subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&a);
    // The log below has only three entries, so the null attachment produces no call.
    subject.Attach(nullptr);
    subject.Notify();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
    log.clear();
    // Both attachments of a go, and only b is left.
    subject.Detach(&a);
    subject.Notify();
    EXPECT_EQ(log, std::vector<int>{2});
}

}  // namespace
