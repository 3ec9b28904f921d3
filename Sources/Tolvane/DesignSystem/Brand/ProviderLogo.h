// Marks of the model providers, drawn as our own vector shapes and tinted like text.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <array>
#include <optional>
#include <string_view>

class QPainter;

namespace tolvane {

// The providers with a mark of their own, in order.
inline constexpr std::array<std::string_view, 2> providerLogoKeys = {"openai", "anthropic"};

// A provider's filled mark fitted into a square; nothing for a provider without one.
std::optional<QPainterPath> providerLogoPath(std::string_view brand, const QRectF& square);
// The neutral chip shown for every other provider: a stroked outline.
QPainterPath neutralChipPath(const QRectF& square);

// Paints the mark of a provider, or the neutral chip, centred in the square in one colour.
void paintProviderLogo(QPainter& p, const QRectF& square, const std::optional<QString>& brand, const QColor& color);
// The logo's square: 14 x z.
double providerLogoSide(double z);

// The logo view: a 14 x z square in "text2", hidden from accessibility.
class ProviderLogo : public QWidget {
public:
    explicit ProviderLogo(std::optional<QString> brand, QWidget* parent = nullptr);
    const std::optional<QString>& brand() const { return brand_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> brand_;
};

}  // namespace tolvane
