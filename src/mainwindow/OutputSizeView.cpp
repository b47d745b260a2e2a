#include "mainwindow/OutputSizeView.h"

#include "encoder/OutputSizeEstimate.h"
#include "mainwindow/FileInfoManager.h"

namespace quenlix {

std::optional<TCommonConversionParameters> PreviewParameters(
    const TDeviceSideFields& fields, const TDeviceModel& model,
    const TCommonConversionParameters& current) {
    if (fields.ModelText.isEmpty() || model.FileFormat.isEmpty()) return std::nullopt;
    TCommonConversionParameters parameters = current;
    if (FillConversionParameters(fields, model, 0, parameters)) return std::nullopt;
    return parameters;
}

TOutputSizeView::TOutputSizeView(TFileInfoManager* list, QObject* parent)
    : QObject(parent), list_(list) {
    const auto changed = [this] { ++revision_; };
    connect(list, &QAbstractItemModel::rowsInserted, this, changed);
    connect(list, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(list, &QAbstractItemModel::modelReset, this, changed);
    connect(list, &QAbstractItemModel::layoutChanged, this, changed);
    connect(list, &QAbstractItemModel::dataChanged, this, changed);
}

QString TOutputSizeView::TotalText(const std::optional<TCommonConversionParameters>& parameters) {
    const QString key = parameters ? EstimateKey(*parameters) : QString();
    if (key == shownKey_ && revision_ == shownRevision_) return shownTotal_;
    shownKey_ = key;
    shownRevision_ = revision_;
    shownTotal_.clear();
    if (!parameters || list_->Count() == 0) return shownTotal_;
    int unknown = 0;
    const TFileInfoArray files = list_->Files();
    const std::int64_t total = EstimateRunSize(files, *parameters, &unknown);
    if (unknown < list_->Count()) shownTotal_ = QStringLiteral("Output: about ") + SizeText(total);
    return shownTotal_;
}

QString TOutputSizeView::FileText(const std::optional<TCommonConversionParameters>& parameters,
                                  int row) const {
    if (!parameters || row < 0 || row >= list_->Count()) return QString();
    TFileInfo info;
    list_->GetFileInfo(row, info);
    const std::optional<std::int64_t> bytes = EstimateOutputSize(info, *parameters);
    if (!bytes) return QString();
    return QStringLiteral("about ") + PanelSizeText(*bytes);
}

}  // namespace quenlix
