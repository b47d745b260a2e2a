// valendro's feedback and device request forms, in the plain look of that program.

#include "Screenshots.h"
#include "ShotContent.h"

#include "uninstall/RequestForm.h"
#include "uninstall/uninstallform.h"

namespace quenlix::screenshots {

namespace {

const Registration feedback{{QStringLiteral("uninstall-feedback"), Look::Plain, [] {
                                 auto form = std::make_unique<TForm1>();
                                 type(form.get(), "txbComment",
                                      QStringLiteral("My phone is not in the device list."));
                                 return std::unique_ptr<QWidget>(std::move(form));
                             }}};

const Registration request{{QStringLiteral("uninstall-request-device"), Look::Plain, [] {
                                auto form = std::make_unique<TForm2>();
                                type(form.get(), "txbFullName", QStringLiteral("Anna Lindqvist"));
                                type(form.get(), "txbEmail", QStringLiteral("anna@example.com"));
                                type(form.get(), "lstDeviceTypes", QStringLiteral("Mobile Phone"));
                                type(form.get(), "txbManufacturer", QStringLiteral("Nokia"));
                                type(form.get(), "txbModel", QStringLiteral("6300"));
                                type(form.get(), "txbSpecificationURL",
                                     QStringLiteral("https://www.example.com/nokia-6300"));
                                return std::unique_ptr<QWidget>(std::move(form));
                            }}};

}  // namespace

}  // namespace quenlix::screenshots
