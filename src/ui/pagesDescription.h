// The sites description dialog: one panel per cover site with a link to it and what it offers.
#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"

namespace sleevo {

class TfrmDescriptions : public TForm {
public:
  TfrmDescriptions();

  TPanel Panel1;
  TLinkLabel LinkLabel1;
  TStaticText StaticText1;
  TPanel Panel2;
  TLinkLabel LinkLabel2;
  TStaticText StaticText2;
  TPanel Panel3;
  TLinkLabel LinkLabel3;
  TStaticText StaticText3;
  TPanel Panel4;
  TLinkLabel LinkLabel4;
  TStaticText StaticText4;
  TPanel Panel5;
  TLinkLabel LinkLabel5;
  TStaticText StaticText5;
  TPanel Panel6;
  TLinkLabel LinkLabel6;
  TStaticText StaticText6;
  TPanel Panel7;
  TLinkLabel LinkLabel7;
  TStaticText StaticText7;
  TButton Button1;

  void LinkLabel1Click();
  void LinkLabel2Click();
  void LinkLabel3Click();
  void LinkLabel4Click();
  void LinkLabel5Click();
  void LinkLabel6Click();
  void LinkLabel7Click();
  void Button1Click();
};

}  // namespace sleevo
