// Store links: what makes a host, and how the developer id is written into the query.

#include <gtest/gtest.h>

#include "menus/store_link.hpp"

namespace {

TEST(StoreLink, AcceptsHostNamesWithAnOptionalPortOnly) {
  struct Case {
    const char* host;
    bool valid;
  };
  const Case cases[] = {
      {"store.example", true},     {"store.example:8443", true}, {"localhost", true},
      {"", false},                 {"https://store.example", false}, {"store.example/", false},
      {"store.example:", false},   {"store.example:12x", false}, {".example", false},
      {"store example", false},    {"store.example?x=1", false}, {"store.example:123456", false},
  };
  for (const Case& c : cases) EXPECT_EQ(menus::is_valid_host(c.host), c.valid) << '"' << c.host << '"';
}

TEST(StoreLink, DeveloperIdIsPercentEncodedInTheQuery) {
  EXPECT_EQ(menus::developer_page_link("store.example", "hopvale-dev"), "https://store.example/store/apps/dev?id=hopvale-dev");
  EXPECT_EQ(menus::developer_page_link("store.example", "A&B Games/2?"),
            "https://store.example/store/apps/dev?id=A%26B%20Games%2F2%3F");
  // Encoding works byte by byte: é is two bytes in UTF-8 and so gives two escapes, while ~ _ and .
  // pass through.
  EXPECT_EQ(menus::percent_encoded("caf\xc3\xa9~_."), "caf%C3%A9~_.");
}

// An empty result stands for no link, rather than a half-built address.
TEST(StoreLink, NoLinkWithoutAHostOrADeveloperId) {
  EXPECT_EQ(menus::game_page_link(""), "");
  EXPECT_EQ(menus::developer_page_link("store.example", ""), "");
  EXPECT_EQ(menus::developer_page_link("", "hopvale-dev"), "");
  EXPECT_EQ(menus::game_page_link("store.example"), "https://store.example/store/apps/details?id=com.brindle.hopvale");
}

}  // namespace
