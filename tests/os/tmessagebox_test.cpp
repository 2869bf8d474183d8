/*
 * Tests that ShowMessage hands each request to the handler installed with SetMessageHandler and
 * returns that handler's answer. SetMessageHandler returns the previous handler so it can be put
 * back, and with no handler installed a default answer is returned.
 */
#include "tmessagebox.h"

#include <gtest/gtest.h>

TEST(MessageBox, HandlerSeesEveryRequestAndAnswers) {
    std::vector<TMessageRequest> seen;
    auto previous = SetMessageHandler([&](const TMessageRequest& r) {
        seen.push_back(r);
        // YesNo requests get No and all others get Ok, so each call's result shows that the
        // handler answered it.
        return r.Buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
    });
    EXPECT_EQ(ShowMessage("Delete?", "Confirm", TMsgIcon::Question, TMsgButtons::YesNo), TMsgResult::No);
    EXPECT_EQ(ShowMessage("Failed", "Error", TMsgIcon::Error), TMsgResult::Ok);
    // The handler that was there before is restored, and the last check expects that to leave no
    // handler.
    SetMessageHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Caption, "Confirm");
    EXPECT_EQ(seen[1].Icon, TMsgIcon::Error);
    // Without a handler the default answer is given and nothing blocks.
    EXPECT_EQ(ShowMessage("x", "y", TMsgIcon::None, TMsgButtons::YesNo), TMsgResult::Yes);
}
