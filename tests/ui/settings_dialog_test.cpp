// The settings dialog: its site list with the arrows and check marks, and the order of
// Grabbers that follows it; its texts, links and the sites description dialog.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "WindowsFixture.h"

namespace sleevo {
namespace {

using testing::PluginWindows;

// Site names in Grabbers order, to compare against the list's order.
std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const TGrabberSlot& s : Grabbers) out.push_back(s.Grabber->SiteName());
  return out;
}

// Row texts of the settings list from top to bottom.
std::vector<std::string> ListNames() {
  std::vector<std::string> out;
  for (int i = 0; i < ConfigForm->lcbGrabbers.Count(); ++i) out.push_back(ConfigForm->lcbGrabbers.Item(i));
  return out;
}

TEST(SettingsDialog, ArrowsMoveTheSelectedSiteWithinBounds) {
  struct Case {
    int selected;
    bool up;
    std::vector<int> order;  // resulting order as indexes of the starting list
    int selectedAfter;
  };
  // Taken from the registry so the cases hold for any site count; the cases at rows 1 and 2 need
  // at least three sites.
  const int n = int(RegisteredSites().size());
  // The starting order with the sites at at and at + 1 exchanged (none for -1).
  const auto swapped = [n](int at) {
    std::vector<int> order(size_t(n), 0);
    std::iota(order.begin(), order.end(), 0);
    if (at >= 0) std::swap(order[size_t(at)], order[size_t(at) + 1]);
    return order;
  };
  // No selection (-1) moves nothing, the top row cannot go up and the bottom row cannot go down;
  // any other move swaps the site with its neighbour and the selection follows it.
  const Case cases[] = {
      {-1, true, swapped(-1), -1},          {-1, false, swapped(-1), -1}, {0, true, swapped(-1), 0},
      {n - 1, false, swapped(-1), n - 1},   {2, true, swapped(1), 1},     {1, false, swapped(1), 2},
      {n - 2, false, swapped(n - 2), n - 1}, {n - 1, true, swapped(n - 2), n - 2},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so every case starts from the registered order.
    PluginWindows w;
    const std::vector<std::string> start = ListNames();
    ConfigForm->lcbGrabbers.SetItemIndex(c.selected);
    (c.up ? ConfigForm->SpeedButton1 : ConfigForm->SpeedButton2).Click();
    std::vector<std::string> expected;
    for (int i : c.order) expected.push_back(start[i]);
    EXPECT_EQ(ListNames(), expected) << c.selected << (c.up ? " up" : " down");
    // Grabbers is reordered exactly as the list is.
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(ConfigForm->lcbGrabbers.ItemIndex(), c.selectedAfter);
  }
}

TEST(SettingsDialog, CheckMarksTravelWithTheirSitesAndEnabledFollows) {
  PluginWindows w;
  TCheckListBox& list = ConfigForm->lcbGrabbers;
  const std::string second = list.Item(1);
  // Unticking a row disables its slot at once.
  list.ToggleChecked(1);  // the user unticks the second site
  EXPECT_EQ(Grabbers[1].Enabled, 0);
  // Move the first (checked) site below the unchecked one, then further down.
  list.SetItemIndex(0);
  // Two moves down take the first site to row 2 and lift the unticked second site to the top.
  ConfigForm->SpeedButton2.Click();
  ConfigForm->SpeedButton2.Click();
  EXPECT_EQ(list.Item(0), second);
  EXPECT_FALSE(list.Checked(0));
  EXPECT_EQ(Names(), ListNames());
  // After the moves, every slot's Enabled matches its row's check mark.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(Grabbers[i].Enabled, list.Checked(i) ? 1 : 0) << i;
  // Ticking row 0 enables the slot now at index 0, which holds the formerly second site.
  list.ToggleChecked(0);
  EXPECT_EQ(Grabbers[0].Grabber->SiteName(), second);
  EXPECT_EQ(Grabbers[0].Enabled, 1);
}

TEST(SettingsDialog, SyncGrabbersFollowsAnyListOrder) {
  PluginWindows w;
  TCheckListBox& list = ConfigForm->lcbGrabbers;
  // From rows 0, 1, 2, 3 the three exchanges leave 1, 2, 3, 0; SyncGrabbers must then put Grabbers
  // in that order.
  list.Exchange(0, 3);
  list.Exchange(1, 2);
  list.Exchange(0, 2);
  SyncGrabbers();
  EXPECT_EQ(Names(), ListNames());
}

TEST(SettingsDialog, TextsButtonsAndLinks) {
  PluginWindows w;
  TConfigForm& c = *ConfigForm;
  EXPECT_EQ(c.Caption(), "Sleevo for Winamp 2/5         v1.0");
  EXPECT_EQ(c.ClientWidth(), 338);
  EXPECT_EQ(c.ClientHeight(), 449);
  EXPECT_EQ(c.gbBlacklist.Caption(), "  Blacklist  ");
  EXPECT_EQ(c.eCoverPath.DialogTitle, "Where do you want to store downloaded covers?");
  EXPECT_FALSE(c.seInterval.Visible());
  EXPECT_EQ(c.seInterval.Value(), 300);

  // Button3 empties the blacklist.
  c.Blacklist.Add("A - B-FRONT");
  c.Button3.Click();
  EXPECT_EQ(c.Blacklist.Count(), 0);

  // Each link click is recorded as a shell open: the project page, then a mail link whose subject
  // is URL-encoded.
  c.LinkLabel1.Click();
  c.LinkLabel2.Click();
  ASSERT_EQ(headless::Record().ShellOpens.size(), 2u);
  EXPECT_EQ(headless::Record().ShellOpens[0], kProjectPage);
  EXPECT_EQ(headless::Record().ShellOpens[1],
            std::string("mailto:") + kMakerAddress + "?subject=Comment%20for%20winamp%20plugin");

  // Button4 shows one message box whose text names the plug-in's DLL.
  c.Button4.Click();
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_NE(headless::Record().MessageBoxes[0].Text.find("Sleevo (GEN_SLEEVO.DLL)"), std::string::npos);

  // The question mark opens the sites description modally; its OK ends it.
  headless::ModalScript = [](TForm& f) {
    static_cast<TfrmDescriptions&>(f).Button1.Click();
    return mrCancel;
  };
  c.SpeedButton3.Click();
  EXPECT_EQ(headless::Record().ModalForms, (std::vector<std::string>{"frmDescriptions"}));
}

TEST(SitesDescription, LinksOpenTheSitesAndTextsAreKept) {
  PluginWindows w;
  TfrmDescriptions& d = *frmDescriptions;
  EXPECT_EQ(d.Caption(), "Sites description");
  EXPECT_EQ(d.ClientWidth(), 336);
  EXPECT_EQ(d.ClientHeight(), 701);
  EXPECT_EQ(d.Panel3.Bounds().Height, 105);
  EXPECT_EQ(d.LinkLabel1.Color(), 14281452u);
  EXPECT_EQ(d.StaticText1.Caption(),
            "Audio / Video covers.\r\nGeneral audio cover site. You can find there covers of every kind of music gener.");
  // The seven links are clicked in order, so each recorded URL lines up with its label's index.
  for (TLinkLabel* l : {&d.LinkLabel1, &d.LinkLabel2, &d.LinkLabel3, &d.LinkLabel4, &d.LinkLabel5, &d.LinkLabel6,
                        &d.LinkLabel7})
    l->Click();
  const auto& opened = headless::Record().ShellOpens;
  ASSERT_EQ(opened.size(), 7u);
  EXPECT_EQ(opened[0], "http://" + d.LinkLabel1.Caption() + "/");
  EXPECT_EQ(opened[2], "http://" + d.LinkLabel3.Caption() + "/");
  // The fourth link opens index.php rather than the site root and is marked visited afterwards.
  EXPECT_EQ(opened[3], "http://" + d.LinkLabel4.Caption() + "/index.php");
  EXPECT_TRUE(d.LinkLabel4.Visited());
  // The fifth panel: the real service, over HTTPS, below the fourth and above the button.
  EXPECT_EQ(d.LinkLabel5.Caption(), "coverartarchive.org");
  EXPECT_EQ(opened[4], "https://coverartarchive.org/");
  EXPECT_NE(d.StaticText5.Caption().find("Needs an Internet connection"), std::string::npos);
  EXPECT_NE(d.StaticText5.Caption().find("released albums"), std::string::npos);
  // Each panel sits 4 pixels below the one before it.
  EXPECT_EQ(d.Panel5.Bounds().Top, d.Panel4.Bounds().Top + d.Panel4.Bounds().Height + 4);
  // The two services after it, in the order they are registered, each below the one before.
  EXPECT_EQ(d.LinkLabel6.Caption(), "itunes.apple.com");
  EXPECT_EQ(d.LinkLabel7.Caption(), "deezer.com");
  EXPECT_EQ(opened[5], "https://itunes.apple.com/");
  EXPECT_EQ(opened[6], "https://www.deezer.com/");
  for (TStaticText* t : {&d.StaticText6, &d.StaticText7})
    EXPECT_NE(t->Caption().find("Needs an Internet connection"), std::string::npos);
  EXPECT_EQ(d.Panel6.Bounds().Top, d.Panel5.Bounds().Top + d.Panel5.Bounds().Height + 4);
  EXPECT_EQ(d.Panel7.Bounds().Top, d.Panel6.Bounds().Top + d.Panel6.Bounds().Height + 4);
  // The button sits 6 pixels below the last panel and must still fit inside the client area.
  EXPECT_EQ(d.Button1.Bounds().Top, d.Panel7.Bounds().Top + d.Panel7.Bounds().Height + 6);
  EXPECT_LE(d.Button1.Bounds().Top + d.Button1.Bounds().Height, d.ClientHeight());
}

}  // namespace
}  // namespace sleevo
