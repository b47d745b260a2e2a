#pragma once

#include "devices/DeviceOptions.h"
#include "encoder/ConversionParameters.h"
#include "session/ConversionLaunch.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenlix {

class TFileInfoManager;

// The parameters a run would take from the device side as it stands (`fields`, `model` and the
// `current` parameters, which keep what the fields do not set), for the estimates shown before a
// launch. nullopt when no model is chosen or the fields give no run.
std::optional<TCommonConversionParameters> PreviewParameters(
    const TDeviceSideFields& fields, const TDeviceModel& model,
    const TCommonConversionParameters& current);

// The output size estimates the main window shows: the selected file's in the file information
// panel and the whole run's beside Convert. The run's total is worked out again only when the
// list or the parameters changed, so the window may ask as often as it likes.
class TOutputSizeView : public QObject {
    Q_OBJECT

public:
    explicit TOutputSizeView(TFileInfoManager* list, QObject* parent = nullptr);

    // "Output: about 1.2 GB" for the rows of the list; empty with no parameters, no rows, or no
    // file whose size can be estimated.
    QString TotalText(const std::optional<TCommonConversionParameters>& parameters);
    // "about 12.3 mb" for the file of `row`; empty with no parameters, no such row or no
    // estimate.
    QString FileText(const std::optional<TCommonConversionParameters>& parameters, int row) const;

private:
    TFileInfoManager* list_;
    std::uint64_t revision_ = 0;  // counts the list's changes
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    QString shownKey_;
    QString shownTotal_;
};

}  // namespace quenlix
