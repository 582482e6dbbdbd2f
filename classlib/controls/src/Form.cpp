#include "Form.h"

#include "Control.h"
#include "ControlImpl.h"
#include "Exception.h"
#include "FormImpl.h"
#include "LayoutProperties.h"
#include "PropertySetters.h"
#include "QtColor.h"
#include "QtFont.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <limits>
#include <vector>

// ---- TForm -------------------------------------------------------------------------------

namespace {

QString WindowTitle(const std::string& Caption) {
    // Qt reads "[*]" in a title as the modified-document marker; a caption means it literally.
    return QString::fromStdString(Caption).replace(QLatin1String("[*]"), QLatin1String("[[*]]"));
}

} // namespace

TForm::TForm(TOwner AOwner, std::string ClassName, std::string LayoutResource)
    : TComponent(AOwner),
      impl_(std::make_unique<TFormImpl>([this] { Resized(); }, [this] { Closed(); },
                                        [this](TKey Key, TShiftState Shift, bool ForControl) {
                                            return KeyDown(Key, Shift, ForControl);
                                        })),
      className_(std::move(ClassName)), layoutResource_(std::move(LayoutResource)),
      published_(className_) {
    font_.OnChange = [this](TObject*) { FontChanged(); };
    FontChanged();
    SetColor(color_);
}

TForm::~TForm() {
    BeginDestroy();
    // Controls first: a component that outlives them must find nothing of theirs to call.
    DestroyComponents([](const TComponent& Component) {
        return dynamic_cast<const TControl*>(&Component) != nullptr;
    });
    DestroyComponents();
}

TFormImpl& ImplOf(const TForm& Form) {
    return *Form.impl_;
}

void TForm::SetCaption(std::string ACaption) {
    if (ACaption == caption_) {
        return;
    }
    caption_ = std::move(ACaption);
    impl_->Widget()->setWindowTitle(WindowTitle(caption_));
}

namespace {

// Read as the format its suffix names, a format Qt reads itself (PNG, say) is read at once. Left
// to find out what a file holds, Qt first loads every image plugin there is (GIF, ICO, JPEG ...)
// to ask each one, milliseconds before the first frame; so that is done only for a file whose
// suffix names no format, or the wrong one.
QImage ReadImage(const QString& File) {
    const QByteArray format = QFileInfo(File).suffix().toLower().toLatin1();
    if (!format.isEmpty()) {
        QImageReader named(File, format);
        named.setAutoDetectImageFormat(false);
        QImage image = named.read();
        if (!image.isNull()) {
            return image;
        }
    }
    return QImageReader(File).read();
}

} // namespace

// Decoded here, though the window shows its icon only once it is mapped: only decoding finds out
// an image whose header is sound and whose data is not, and that error belongs to the layout's
// line that names the icon, which the first show could no longer point at.
void TForm::SetIcon(std::string AIcon) {
    const QString path = QString::fromStdString(AIcon);
    QStringList files;
    if (QFileInfo(path).isDir()) {
        for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files, QDir::Name)) {
            files << file.filePath();
        }
    } else {
        files << path;
    }
    QIcon icon;
    for (const QString& file : files) {
        const QPixmap picture = QPixmap::fromImage(ReadImage(file));
        if (picture.isNull()) {
            throw Exception(file.toStdString() + " is not an image");
        }
        icon.addPixmap(picture);
    }
    if (icon.isNull()) {
        throw Exception(AIcon + " holds no image");
    }
    icon_ = std::move(AIcon);
    impl_->Widget()->setWindowIcon(icon);
}

void TForm::SetColor(TColor AColor) {
    color_ = AColor;
    QPalette palette = impl_->Widget()->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    impl_->Widget()->setPalette(palette);
}

void TForm::SetPixelsPerInch(int APixelsPerInch) {
    if (APixelsPerInch <= 0) {
        throw Exception("pixels per inch must be positive");
    }
    pixelsPerInch_ = APixelsPerInch;
    font_.SetPixelsPerInch(pixelsPerInch_);
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i))) {
            control->Font().SetPixelsPerInch(pixelsPerInch_);
        }
    }
}

int TForm::Left() const {
    return impl_->Widget()->frameGeometry().x();
}
int TForm::Top() const {
    return impl_->Widget()->frameGeometry().y();
}

int TForm::Width() const {
    return impl_->Widget()->width() + impl_->Frame().Size().width();
}
int TForm::Height() const {
    return impl_->Widget()->height() + impl_->Frame().Size().height();
}

void TForm::SetSize(int AWidth, int AHeight) {
    const QSize frame = impl_->Frame().Size();
    impl_->Widget()->resize(std::max(1, AWidth - frame.width()),
                            std::max(1, AHeight - frame.height()));
}

int TForm::ClientWidth() const {
    return impl_->Widget()->width();
}
int TForm::ClientHeight() const {
    return impl_->Widget()->height();
}

void TForm::SetMinimumSize(int AWidth, int AHeight) {
    impl_->Frame().SetMinimumOuter(QSize(std::max(0, AWidth), std::max(0, AHeight)));
}

bool TForm::Visible() const {
    return impl_->Widget()->isVisible();
}

void TForm::Show() {
    QWidget* widget = impl_->Widget();
    if (!impl_->shownOnce) {
        impl_->shownOnce = true;
        if (position_ == TPosition::poScreenCenter) {
            QScreen* screen =
                widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : QRect();
            // A window larger than the whole work area (the fonts of a screen of many dots per
            // inch, an absurd scale that leaves the platform a screen of a pixel or none) is
            // placed by the window manager, as it places such windows: its title bar where it
            // can be grabbed. Any place the window asked for there would be taken as the user's
            // and honoured off the screen.
            if (screen && (Width() <= area.width() || Height() <= area.height())) {
                // Centred on the work area; a window larger than the area one way keeps its
                // frame's top left inside it, so that its title bar can be grabbed.
                const QPoint frameAt(std::max(area.x(), area.x() + (area.width() - Width()) / 2),
                                     std::max(area.y(), area.y() + (area.height() - Height()) / 2));
                widget->move(frameAt);
                impl_->Frame().PlaceAt(frameAt);
            }
        }
        FocusFirstControl();
    }
    widget->show();
    widget->activateWindow();
}

void TForm::Announce(const std::string& AText) {
    if (!impl_->announcer) {
        impl_->announcer = new TAnnouncer(impl_->Widget());
    }
    impl_->announcer->Announce(QString::fromStdString(AText));
}

void TForm::Close() {
    impl_->Widget()->close();
}

void TForm::DoCreate() {
    DoEvent(OnCreate);
    created_ = true;
}

void TForm::Resized() {
    AlignControls();
    if (created_) {
        DoEvent(OnResize);
    }
}

void TForm::Closed() {
    NotifyClosed();
}

bool TForm::KeyDown(TKey Key, TShiftState Shift, bool ForControl) {
    if ((ForControl && !keyPreview_) || !OnKeyDown || Loading() || Destroying()) {
        return false;
    }
    OnKeyDown(this, Key, Shift);
    return Key == 0;
}

void TForm::FontChanged() {
    impl_->Widget()->setFont(ToQFont(font_));
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i))) {
            control->ParentFontChanged(font_);
        }
    }
}

void TForm::AlignControls() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(Components(i));
        if (control && control->Align() == TAlign::alClient) {
            control->SetBounds(0, 0, ClientWidth(), ClientHeight());
        }
    }
}

void TForm::FocusFirstControl() {
    std::vector<TControl*> focusable;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(Components(i));
        if (control && control->TakesFocus() && control->Visible()) {
            focusable.push_back(control);
        }
    }
    // Unnumbered controls (TabOrder -1) come after the numbered ones, in creation order.
    std::stable_sort(focusable.begin(), focusable.end(), [](TControl* a, TControl* b) {
        const auto key = [](TControl* c) {
            return c->TabOrder() < 0 ? std::numeric_limits<int>::max() : c->TabOrder();
        };
        return key(a) < key(b);
    });
    for (std::size_t i = 1; i < focusable.size(); ++i) {
        QWidget::setTabOrder(WidgetOf(*focusable[i - 1]), WidgetOf(*focusable[i]));
    }
    if (!focusable.empty()) {
        WidgetOf(*focusable.front())->setFocus(Qt::TabFocusReason);
    }
}

void RegisterForm(TClassRegistry& Classes) {
    TClassInfo info{"TForm", "TComponent", {}, {}};
    info.Properties = {
        {"Width", IntegerProperty(&TForm::SetWidth)},
        {"Height", IntegerProperty(&TForm::SetHeight)},
        {"PixelsPerInch", IntegerProperty(&TForm::SetPixelsPerInch)},
        {"Caption", StringProperty(&TForm::SetCaption)},
        {"Icon", StringProperty(&TForm::SetIcon)},
        {"Color",
         [](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
             static_cast<TForm&>(Target).SetColor(ColorValue(Value));
         }},
        {"Position",
         [](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
             static_cast<TForm&>(Target).SetPosition(
                 EnumValue<TPosition>(Value, {{"poDesigned", TPosition::poDesigned},
                                              {"poScreenCenter", TPosition::poScreenCenter}}));
         }},
        {"OnCreate", EventProperty(&TForm::OnCreate)},
        {"OnResize", EventProperty(&TForm::OnResize)},
        {"KeyPreview", BooleanProperty(&TForm::SetKeyPreview)},
        {"OnKeyDown", EventProperty(&TForm::OnKeyDown)},
    };
    AddFontProperties<TForm>(info.Properties);
    Classes.Register(std::move(info));
}
