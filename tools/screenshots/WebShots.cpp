// The converter's bug report and device request forms.

#include "Screenshots.h"
#include "ShotContent.h"

#include "web/forms/ReportBug.h"
#include "web/forms/RequestDevice.h"

namespace quenlix::screenshots {

namespace {

const Registration reportBug{{QStringLiteral("report-bug"), Look::Converter, [] {
                                  auto form = std::make_unique<TfrmReportBug>();
                                  type(form.get(), "txbName", QStringLiteral("Anna Lindqvist"));
                                  type(form.get(), "txbBugDescription",
                                       QStringLiteral("The converted clip has no sound on my "
                                                      "player.\nThe source is an AVI file with "
                                                      "MP3 audio."));
                                  return std::unique_ptr<QWidget>(std::move(form));
                              }}};

const Registration requestDevice{
    {QStringLiteral("request-device"), Look::Converter, [] {
         auto form = std::make_unique<TformRequestDevice>();
         type(form.get(), "txbFullName", QStringLiteral("Anna Lindqvist"));
         type(form.get(), "txbEmail", QStringLiteral("anna@example.com"));
         type(form.get(), "lstDeviceTypes", QStringLiteral("Media Player"));
         type(form.get(), "txbManufacturer", QStringLiteral("Sandisk"));
         type(form.get(), "txbModel", QStringLiteral("Sansa Clip Zip"));
         type(form.get(), "txbComments", QStringLiteral("It plays AVI and MP4 at 128 x 128."));
         return std::unique_ptr<QWidget>(std::move(form));
     }}};

}  // namespace

}  // namespace quenlix::screenshots
