/*
 * Runs one directory search window from opening to commit. DoModal has the import read the
 * device's book, then shows the window; OnSearch copies the fields into a request and runs it off
 * the GUI thread while a small wait window shows. FillResults lists the import's rows in their
 * order, and accept passes the selected row numbers back to the import, so list and import must
 * stay in step. Both tabs share the same two lines of the window, and LayoutControls places what
 * lies below them.
 */
#include "gui/ldap/LdapQueryDlg.h"

#include "core/Commands.h"
#include "core/ldap/LdapSecurity.h"
#include "core/ldap/QueryFilter.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/app/WindowMessage.h"
#include "gui/session/BookSession.h"
#include "lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace orvane::gui {

namespace {

QString text(uint32_t id) { return fromLocal(strings().text(id)); }

// Control positions of the window's upper part; the result list and the buttons follow the
// window's size (LayoutControls).
constexpr int kLabelX = 8, kFieldX = 96, kFieldW = 260, kRowH = 22;
constexpr int kListLeft = 8, kListRight = 13, kListBelowEmail = 15, kListAboveBottom = 35;
constexpr int kButtonW = 75, kButtonH = 23, kButtonBelowList = 5, kButtonGap = 6;

// Creates a list with one column for each address-book column, titled with the column's key, so a
// cell's column number is also its index in an AddressBookRow. The result list replaces three of
// these titles later.
QTreeWidget* addressList(QWidget* parent, uint32_t id) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setColumnCount(ADDRESS_COLUMN_COUNT);
    QStringList titles;
    for (int c = 0; c < ADDRESS_COLUMN_COUNT; ++c)
        titles << QString::fromLatin1(AddressColumnKey(c));
    list->setHeaderLabels(titles);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    return list;
}

// The item returned has no owner until a list takes it through addTopLevelItem.
QTreeWidgetItem* rowItem(const AddressBookRow& row) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < ADDRESS_COLUMN_COUNT; ++c)
        item->setText(c, fromLocal(row[c]));
    return item;
}

}  // namespace

CLdapWaitDlg::CLdapWaitDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::number(IDD_LDAP_WAIT));
    // Frameless, so the user has no title bar or close button here; CloseWaitWindow takes the
    // window down.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Loading... Please Wait."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(220, 60);
}

// The initialisers depend on the member order in the header: m_sessions must exist before
// m_import, which is given its services, and it is destroyed after m_import for the same reason.
CLdapQueryDlg::CLdapQueryDlg(DesktopContext& context, std::string ip, const LdapServerConfig& server,
                             int entryNumber, QWidget* parent, const DirectoryCalls& calls)
    : QDialog(parent), m_ctx(context), m_sessions(std::make_unique<DesktopBookServices>(context)),
      m_import(std::move(ip), server, entryNumber, m_sessions->services(), calls) {
    setObjectName(QString::number(IDD_LDAP_QUERY));
    setWindowTitle(QStringLiteral("LDAP Server Query"));
    setSizeGripEnabled(true);

    auto* serverLabel = new QLabel(QStringLiteral("LDAP Server:"), this);
    serverLabel->setGeometry(kLabelX, 10, kFieldX - kLabelX - 4, kRowH);
    m_serverName = new QLabel(fromLocal(server.m_strServerName), this);
    // The server name is text from the settings. Without PlainText a QLabel guesses the format and
    // would render a name that looks like markup.
    m_serverName->setTextFormat(Qt::PlainText);
    m_serverName->setObjectName(QString::number(IDC_LDAP_QUERY_SERVER));
    m_serverName->setGeometry(kFieldX, 10, 420, kRowH);

    auto* baseLabel = new QLabel(QStringLiteral("BaseDN = "), this);
    baseLabel->setGeometry(kLabelX, 38, kFieldX - kLabelX - 4, kRowH);
    m_baseDn = new QLineEdit(this);
    m_baseDn->setObjectName(QString::number(IDC_LDAP_BASE_DN));
    m_baseDn->setGeometry(kFieldX, 38, kFieldW, kRowH);
    m_usingAuth = new QCheckBox(QStringLiteral("using Auth"), this);
    m_usingAuth->setObjectName(QString::number(IDC_LDAP_USING_AUTH));
    m_usingAuth->setGeometry(kFieldX + kFieldW + 12, 38, 120, kRowH);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QString::number(IDC_LDAP_TABS));
    m_tabs->addTab(text(61792));  // People
    m_tabs->addTab(text(61793));  // Advanced
    m_tabs->setGeometry(kLabelX, 68, 300, 26);
    m_tabs->setExpanding(false);

    auto label = [this](uint32_t id, const QString& t, int y) {
        auto* l = new QLabel(t, this);
        l->setObjectName(QString::number(id));
        l->setGeometry(kLabelX + 8, y, kFieldX - kLabelX - 12, kRowH);
        return l;
    };
    auto edit = [this](uint32_t id, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setGeometry(kFieldX, y, kFieldW, kRowH);
        return e;
    };
    // People and Advanced put their controls on the same two lines, 102 and 130, so only one set
    // may be visible at a time; OnTabChanged sees to that.
    constexpr int firstRow = 102, secondRow = 130;
    m_nameLabel = label(IDC_LDAP_NAME_LABEL, text(61803), firstRow);
    m_name = edit(IDC_LDAP_NAME, firstRow);
    m_emailLabel = label(IDC_LDAP_EMAIL_LABEL, text(61804), secondRow);
    m_email = edit(IDC_LDAP_EMAIL, secondRow);
    m_queryLabel = label(IDC_LDAP_QUERY_LABEL, text(61805), firstRow);
    m_query = edit(IDC_LDAP_QUERY, firstRow);
    m_operationLabel = label(IDC_LDAP_OPERATION_LABEL, QStringLiteral("Operation:"), secondRow);
    m_operation = new QComboBox(this);
    m_operation->setObjectName(QString::number(IDC_LDAP_OPERATION));
    m_operation->addItems({QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT")});
    // Starts with nothing chosen, because the combo box works as a menu that inserts an operator
    // and does not hold a setting for the search.
    m_operation->setCurrentIndex(-1);
    m_operation->setGeometry(kFieldX, secondRow, 100, kRowH);

    m_search = new QPushButton(QStringLiteral("Search"), this);
    m_search->setObjectName(QString::number(IDC_LDAP_SEARCH));
    m_search->setGeometry(kFieldX + kFieldW + 12, firstRow, 90, kButtonH);
    // Search is the default button, so Enter in a field starts a search. With auto-default off
    // here and on OK and Cancel, moving the focus among the buttons does not move that role.
    m_search->setAutoDefault(false);
    m_search->setDefault(true);

    m_results = addressList(this, IDC_LDAP_RESULTS);
    m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->headerItem()->setText(COLUMN_NAME, text(61456));     // Name
    m_results->headerItem()->setText(COLUMN_ADDR, text(61847));     // E-mail Address
    m_results->headerItem()->setText(COLUMN_DESCRIP, text(61459));  // Description
    // Columns after COLUMN_DESCRIP are hidden, not left out, so rowItem can fill a whole
    // AddressBookRow by index.
    for (int c = 0; c < ADDRESS_COLUMN_COUNT; ++c) {
        m_results->setColumnWidth(c, c <= COLUMN_DESCRIP ? 150 : 0);
        m_results->setColumnHidden(c, c > COLUMN_DESCRIP);
    }
    m_deviceBook = addressList(this, IDC_ADDRESS_BOOK_HIDDEN);
    m_deviceBook->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QString::number(IDOK));
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QString::number(IDCANCEL));
    m_cancel->setAutoDefault(false);

    connect(m_tabs, &QTabBar::currentChanged, this, &CLdapQueryDlg::OnTabChanged);
    // activated comes only from a user's choice and also when the same entry is chosen again, so
    // AND can be inserted twice in a row; currentIndexChanged would miss the second.
    connect(m_operation, qOverload<int>(&QComboBox::activated), this, &CLdapQueryDlg::OnOperation);
    connect(m_search, &QPushButton::clicked, this, &CLdapQueryDlg::OnSearch);
    connect(m_results, &QTreeWidget::itemSelectionChanged, this, &CLdapQueryDlg::UpdateOkButton);
    connect(m_ok, &QPushButton::clicked, this, &CLdapQueryDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CLdapQueryDlg::reject);

    // The first addTab made tab 0 current before the signal was connected, so the People state is
    // set by hand.
    OnTabChanged(0);
    UpdateOkButton();
    resize(560, 430);
    setMinimumSize(480, 260);
    // A hidden widget gets its resize event only when shown, so the first placement is done here.
    LayoutControls();
}

// Defined here because the header only forward-declares DesktopBookServices, and unique_ptr needs
// the complete type to delete it.
CLdapQueryDlg::~CLdapQueryDlg() = default;

// Callers use this in place of exec(), which would show the window without the device's book
// having been read.
int CLdapQueryDlg::DoModal() {
    if (!m_import.open())
        return QDialog::Rejected;
    FillDeviceBook();
    return exec();
}

// Must follow a successful open(). The pointers refer to rows of the import's book; rowItem copies
// their texts, so they are needed only during the loop.
void CLdapQueryDlg::FillDeviceBook() {
    m_deviceBook->clear();
    for (const AddressBookRow* row : AddressBookListOrder(m_import.deviceBook()))
        m_deviceBook->addTopLevelItem(rowItem(*row));
}

void CLdapQueryDlg::SetTab(int tab) { m_tabs->setCurrentIndex(tab); }

// Hiding leaves the texts alone: what was typed on one tab is still there after a visit to the
// other, and OnSearch sends both sets along with the tab.
void CLdapQueryDlg::OnTabChanged(int tab) {
    const bool people = tab == 0;
    for (QWidget* w : {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_emailLabel), static_cast<QWidget*>(m_email)})
        w->setVisible(people);
    for (QWidget* w : {static_cast<QWidget*>(m_queryLabel), static_cast<QWidget*>(m_query),
                       static_cast<QWidget*>(m_operationLabel), static_cast<QWidget*>(m_operation)})
        w->setVisible(!people);
}

// Appends the operator at the end of the query, wherever the cursor is: with "(cn=a)" typed,
// choosing OR gives "(cn=a)|". The order of ops must match the entries added in the constructor.
void CLdapQueryDlg::OnOperation(int index) {
    static const char* const ops[] = {"&", "|", "!"};
    if (index < 0 || index > 2)
        return;
    m_query->setText(m_query->text() + QLatin1String(ops[index]));
}

void CLdapQueryDlg::UpdateOkButton() { m_ok->setEnabled(!m_results->selectedItems().isEmpty()); }

// A password sealed under another user's or machine's key cannot be read here: a search that
// logs on asks for it (never showing what the file holds). False when the user cancels.
bool CLdapQueryDlg::AskPasswordIfUnreadable() {
    LdapServerConfig& server = m_import.server();
    // Asks only if the search logs on, the stored password is unreadable and none has been entered
    // yet. An answer is kept in the import's server settings, so a later search from this window
    // does not ask again while it is there.
    if (!m_usingAuth->isChecked() || !server.m_bPasswordUnreadable || !server.m_strPassword.empty())
        return true;
    QInputDialog ask(this);
    ask.setWindowTitle(windowTitle());
    ask.setLabelText(
        QStringLiteral("The stored password of %1 cannot be read here. Password:").arg(fromLocal(server.m_strAccount)));
    ask.setTextEchoMode(QLineEdit::Password);
    // Must come after setLabelText, which creates the label this loop looks for.
    for (QLabel* label : ask.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);  // the account is the file's text
    if (ask.exec() != QDialog::Accepted)
        return false;
    const QString password = ask.textValue();
    server.m_strPassword = secretFromText(password);
    return true;
}

void CLdapQueryDlg::OnSearch() {
    // Disabled before the password prompt, which runs its own event loop, and until the end of the
    // search, so a second click or Enter cannot start another search inside this one. The early
    // return has to enable it again.
    m_search->setEnabled(false);
    if (!AskPasswordIfUnreadable()) {
        m_search->setEnabled(true);
        return;
    }
    // All widget values are copied here, on the GUI thread, because the search thread must not
    // touch widgets.
    LdapSearchRequest request;
    request.baseDn = toLocal(m_baseDn->text());
    request.useAuth = m_usingAuth->isChecked();
    request.tab = m_tabs->currentIndex() == 0 ? LdapSearchTab::People : LdapSearchTab::Advanced;
    request.name = toLocal(m_name->text());
    request.email = toLocal(m_email->text());
    request.query = toLocal(m_query->text());
    request.caFile = LdapCaCertFile(*m_ctx.settings);
    // The setting is in seconds and the library takes milliseconds: 30 becomes 30000. It is set
    // before every search, so a changed setting counts from the next one.
    LOOKUP_SetTimeLimit(static_cast<int>(LdapSearchTimeLimitSeconds(*m_ctx.settings) * 1000));

    // The directory is asked off this thread; the wait window comes and goes on it.
    auto channel = std::make_shared<UiChannel>(this);
    // The posted calls may run after the window is gone; QPointer turns null then, and each of
    // them checks it first.
    QPointer<CLdapQueryDlg> self(this);
    LdapSearchHooks hooks;
    hooks.beforeInit = [channel, self] {
        channel->post([self] {
            if (!self || self->m_wait)
                return;
            self->m_wait = new CLdapWaitDlg(self);
            // The wait window is a top-level window, so move takes screen coordinates: the owner's
            // centre less half the wait window's size centres it.
            self->m_wait->move(self->geometry().center() - self->m_wait->rect().center());
            self->m_wait->show();
            self->m_wait->raise();
            self->m_wait->activateWindow();
        });
    };
    hooks.afterQuery = [channel, self] {
        channel->post([self] {
            if (self)
                self->CloseWaitWindow();
        });
    };
    // request and hooks are captured by reference, which holds because the outcome is returned
    // before either goes out of scope.
    const LdapSearchOutcome out = RunOffThread([&] { return m_import.search(request, hooks); });
    // The order matters: calls still queued are run first, then the channel is closed to further
    // ones, and only then is the wait window closed, since a late beforeInit call may just have
    // opened it.
    QCoreApplication::processEvents();  // the wait window's last call
    channel->close();
    CloseWaitWindow();
    // When nothing was sent, the list keeps the rows of the previous search.
    if (out.sent)
        FillResults();
    if (!out.message.empty())
        m_ctx.prompter->message(out.messageId, out.message, MessageIcon::Warning, MessageButtons::Ok);
    m_search->setEnabled(true);
    UpdateOkButton();
    emit searchFinished();
}

// Called both from the afterQuery hook and at the end of OnSearch, so a second call must do
// nothing; clearing m_wait ensures that and lets the next search create a new window. hide() acts
// at once, while deleteLater waits for the event loop.
void CLdapQueryDlg::CloseWaitWindow() {
    if (!m_wait)
        return;
    m_wait->hide();
    m_wait->deleteLater();
    m_wait = nullptr;
}

// Row i of the list must be row i of m_import.rows(), because accept hands over bare positions.
// Sorting or filtering the list would make OK add the wrong people.
void CLdapQueryDlg::FillResults() {
    m_results->clear();
    for (const LdapResultRow& r : m_import.rows()) {
        AddressBookRow row = NewEmailEntry(r.name, r.email, r.description, 0);
        row[COLUMN_ID].clear();  // OK gives the ID
        m_results->addTopLevelItem(rowItem(row));
    }
}

// Collects positions in ascending order: with the first and third rows selected, commit gets {0,
// 2}. With nothing selected the window stays open. The device's page is opened last, after the
// dialog has been accepted.
void CLdapQueryDlg::accept() {
    std::vector<size_t> selected;
    for (int i = 0; i < m_results->topLevelItemCount(); ++i)
        if (m_results->topLevelItem(i)->isSelected())
            selected.push_back(static_cast<size_t>(i));
    if (selected.empty())
        return;
    m_import.commit(selected);
    QDialog::accept();
    OpenBookPage(m_ctx, m_import.ip(), ADDRESS_BOOK_PAGE);
}

void CLdapQueryDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CLdapQueryDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    LayoutControls();
}

// The result list spans from 15 pixels below the E-mail edit to 35 above the bottom, 8 from
// the left and 13 from the right; OK and Cancel, 75 wide, stay 5 pixels under its right end.
void CLdapQueryDlg::LayoutControls() {
    // QRect::bottom() is the last pixel row inside, hence the + 1. At 560 by 430 the E-mail edit
    // ends at 151, so the list starts at 167 and runs to 395, 539 wide; the buttons sit at y 400,
    // Cancel at x 472 and OK at x 391.
    const int top = m_email->geometry().bottom() + 1 + kListBelowEmail;
    const int right = width() - kListRight;
    const int bottom = height() - kListAboveBottom;
    m_results->setGeometry(kListLeft, top, right - kListLeft, bottom - top);
    const int y = bottom + kButtonBelowList;
    m_cancel->setGeometry(right - kButtonW, y, kButtonW, kButtonH);
    m_ok->setGeometry(right - 2 * kButtonW - kButtonGap, y, kButtonW, kButtonH);
}

}  // namespace orvane::gui
