// The main dialog: its opening, its controls, the blink of the start button, and the
// two commands that start the update procedure.
#include "ui/UpdaterDlg.h"

#include "ui/ElapsedClock.h"
#include "update/Messages.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"
#include "window/WinEvents.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Sets up the main dialog, turns its buttons into runs of the procedure and carries out the window
// operations the procedure asks for. OnInitDialog prepares what those operations use: the step
// images, the attached picture, the start button and the clock. A click then reaches m_procedure,
// which calls back through IUpdaterWindow to change buttons, step images, picture and log. The
// blink runs beside this: a timer on the start button posts a tick to the dialog, whose handler
// swaps the button's faces.
constexpr UINT_PTR BLINK_TIMER = 1;
constexpr COLORREF STRIP_MASK = RGB(255, 255, 255);
constexpr COLORREF STRIP_BACKGROUND = RGB(192, 192, 192);

constexpr const char* OPENING_TEXT = "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\n";
constexpr const char* RETURN_WARNING =
    "Si votre lecteur affiche un écran de demande, annulez-la d'abord avec la touche \"ANN\" du terminal et "
    "attendez que le lecteur revienne à son écran d'accueil, puis cliquez sur \"OK\".\n\n"
    "Sinon, cliquez directement sur \"OK\".";

// What a screen reader says of the controls whose window text does not say it.
constexpr const char* START_NAME = "Mise à jour 3.00";
constexpr const char* LOG_NAME = "Journal";
constexpr const char* PICTURE_NAME = "Liaison avec le lecteur";
constexpr struct {
    int id;
    const char* name;
} STEP_NAMES[] = {
    {IDC_STEP1, "Détection du lecteur"},
    {IDC_STEP2, "Préparation du lecteur (étape 1)"},
    {IDC_STEP3, "Préparation du lecteur (étape 2)"},
    {IDC_STEP4, "Initialisation de la mise à jour"},
    {IDC_STEP5, "Installation de la mise à jour"},
};
// What each step's image shows, and what the picture shows in each phase.
const char* StepDescription(StepState state) {
    return state == STEP_ACTIVE ? "en cours" : state == STEP_DONE ? "terminée" : "";
}
const char* PhaseDescription(AnimationPhase phase) {
    switch (phase) {
    case ANIM_SENDING:
        return "envoi du logiciel au lecteur";
    case ANIM_IDLE:
        return "en attente";
    case ANIM_DETECTING:
        return "recherche du lecteur";
    case ANIM_CONNECTED:
        return "lecteur détecté";
    case ANIM_WAITING:
        return "attente de la réponse du lecteur";
    default:
        return nullptr;
    }
}

void SetAccessibleText(CWnd* control, MSAAPROPID prop, const char* text) {
    if (control)
        ::SetHwndPropStr(control->GetSafeHwnd(), OBJID_CLIENT, CHILDID_SELF, prop, text);
}

} // namespace

// OnTimer and the done and due handlers named here are defined in ui/WorkerRuns.cpp, next to the
// wait loop they serve.
BEGIN_MESSAGE_MAP(CUpdaterDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_QUIT, &CUpdaterDlg::ConfirmQuit)
ON_BN_CLICKED(IDC_START, &CUpdaterDlg::OnStartButton)
ON_BN_CLICKED(IDC_RETURN, &CUpdaterDlg::OnReturnButton)
ON_MESSAGE(WM_BLINK_TICK, &CUpdaterDlg::OnBlinkTick)
ON_WM_CLOSE()
ON_WM_TIMER()
ON_MESSAGE(WM_PROBE_DONE, &CUpdaterDlg::OnProbeDone)
ON_MESSAGE(WM_PUSH_DONE, &CUpdaterDlg::OnPushDone)
ON_MESSAGE(WM_SLEEP_LOCK_DONE, &CUpdaterDlg::OnSleepLockDone)
ON_MESSAGE(WM_CLOCK_PREP_DUE, &CUpdaterDlg::OnPrepDue)
ON_MESSAGE(WM_CLOCK_UPDATE_DUE, &CUpdaterDlg::OnUpdateDue)
END_MESSAGE_MAP()

CUpdaterDlg::CUpdaterDlg(IUpdaterWindow* pWindow, IRunRecord* pRecord, IDialogDriver* pDriver)
    : CDialog(IDD_UPDATER_DIALOG, nullptr), m_pWindow(pWindow), m_pDriver(pDriver), m_hIcon(nullptr),
      m_nBlinkPhase(0), m_bStartEnabled(TRUE), m_procedure(pWindow ? *pWindow : *this, pRecord) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CUpdaterDlg::~CUpdaterDlg() = default;

void CUpdaterDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

CWnd* CUpdaterDlg::GetLogPane() {
    return GetDlgItem(IDC_LOG);
}

BOOL CUpdaterDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    CWnd* logPane = GetLogPane();

    m_bmpStepDone.LoadBitmap(IDB_STEP_DONE);
    m_bmpStepPending.LoadBitmap(IDB_STEP_PENDING);
    m_bmpStepActive.LoadBitmap(IDB_STEP_ACTIVE);
    m_nBlinkPhase = 0;
    m_procedure.m_bGalssReplaced = FALSE;
    m_bStartEnabled = TRUE;

    m_animStrip.SubclassDlgItem(IDC_PICTURE, this);
    m_animStrip.LoadStrip(MAKEINTRESOURCE(IDB_STRIP_IDLE), STRIP_FRAME_WIDTH, STRIP_MASK);
    m_animStrip.SizeToFrame();
    m_animStrip.SetInterval(200);
    m_animStrip.SetBkColour(STRIP_BACKGROUND);
    m_animStrip.SetFrame(0, TRUE);
    m_animStrip.Play();

    AppendLog(logPane, OPENING_TEXT);

    m_btnStart.AutoLoad(IDC_START, this);
    m_btnStart.SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    ::SetTimer(m_btnStart.GetSafeHwnd(), BLINK_TIMER, 1000, BlinkTimerProc);
    NameControlsForScreenReaders();
    CWnd* clock = GetDlgItem(IDC_CLOCK);
    g_elapsedClock.AttachClock(clock ? clock->GetSafeHwnd() : nullptr, GetSafeHwnd());
    // The driver is told last, so that whatever it does from inside this call finds the images,
    // the picture, the start button and the clock ready.
    if (m_pDriver)
        m_pDriver->DialogOpened(GetSafeHwnd());
    return TRUE;
}

// Names and the picture's role are set once, here; descriptions change later, in SetStepState and
// SelectAnimation. The first one matches the idle strip that OnInitDialog has loaded.
void CUpdaterDlg::NameControlsForScreenReaders() {
    SetAccessibleText(&m_btnStart, PROPID_ACC_NAME, START_NAME);
    SetAccessibleText(GetLogPane(), PROPID_ACC_NAME, LOG_NAME);
    for (const auto& step : STEP_NAMES)
        SetAccessibleText(GetDlgItem(step.id), PROPID_ACC_NAME, step.name);
    ::SetHwndProp(m_animStrip.GetSafeHwnd(), OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE,
                  ROLE_SYSTEM_ANIMATION);
    SetAccessibleText(&m_animStrip, PROPID_ACC_NAME, PICTURE_NAME);
    SetAccessibleText(&m_animStrip, PROPID_ACC_DESCRIPTION, PhaseDescription(ANIM_IDLE));
}

// The base OnOK is not called, so Enter leads to the procedure's exit instead of closing the
// dialog with IDOK from here.
void CUpdaterDlg::OnOK() {
    m_procedure.ExitUpdater();
}

BOOL CUpdaterDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The application's own messages are for whatever drives the dialog.
    if (message >= WM_APP && m_pDriver) {
        // Returning TRUE marks the message as handled, so the message map is not searched. In a
        // driven run a map entry is therefore reached only if its number lies below WM_APP
        // (0x8000).
        m_pDriver->DriverMessage(message, wParam, lParam);
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CUpdaterDlg::RunUpdate(FirmwareTarget target) {
    m_procedure.RunUpdate(target);
}

void CUpdaterDlg::ConfirmQuit() {
    m_procedure.ConfirmQuit();
}

void CUpdaterDlg::EndProcess() {
    // A worker may still be inside a reader call and a reminder box may be open: the
    // process ends without running static destructors under their feet.
    std::fflush(nullptr);
    // quick_exit is not bound to write out buffered streams, hence the flush before it.
    std::quick_exit(0);
}

void CUpdaterDlg::OnClose() {
    // The window manager's close button stands for "Quitter", when "Quitter" is enabled.
    CWnd* quit = GetDlgItem(IDC_QUIT);
    // The base OnClose is not called, so while "Quitter" is disabled, as during a push, the close
    // request is dropped and the window stays.
    if (quit && quit->IsWindowEnabled())
        ConfirmQuit();
}

void CUpdaterDlg::OnPaint() {
    if (IsIconic()) {
        // The paint context is made only in this branch, because the base OnPaint in the other one
        // does its own painting cycle.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Centres the icon, rounding an odd gap up: a client width of 37 and an icon of 32 give
        // (37 - 32 + 1) / 2 = 3.
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CUpdaterDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

// Changes the start button's four faces together. With `restyle` the style message, sent with
// TRUE, also redraws the button, so the new faces show at once.
void CUpdaterDlg::LoadFaces(LPCSTR normal, LPCSTR pressed, LPCSTR focused, LPCSTR disabled, bool restyle) {
    m_btnStart.LoadBitmaps(normal, pressed, focused, disabled);
    if (restyle)
        m_btnStart.SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
}

// The start button is switched off differently from the other two: its window stays enabled, the
// flag is cleared and the X face is loaded for all four states. OnStartButton has to check that
// flag.
void CUpdaterDlg::SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) {
    m_bStartEnabled = startEnabled;
    if (startEnabled)
        LoadFaces("miseAjourU1", "miseAjourD", "miseAjourF1", "miseAjourX");
    else
        LoadFaces("miseAjourX", "miseAjourX", "miseAjourX", "miseAjourX");
    if (CWnd* quit = GetDlgItem(IDC_QUIT))
        quit->EnableWindow(quitEnabled);
    if (CWnd* ret = GetDlgItem(IDC_RETURN))
        ret->EnableWindow(returnEnabled);
}

// A state other than active or done gets the pending image. The bitmaps are members because the
// static control keeps only the handle it is sent; a local bitmap would be destroyed while still
// on display.
void CUpdaterDlg::SetStepState(int controlId, StepState state) {
    CBitmap& image = state == STEP_ACTIVE ? m_bmpStepActive
                     : state == STEP_DONE ? m_bmpStepDone
                                          : m_bmpStepPending;
    if (CWnd* indicator = GetDlgItem(controlId)) {
        indicator->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image.GetSafeHandle()));
        SetAccessibleText(indicator, PROPID_ACC_DESCRIPTION, StepDescription(state));
    }
}

void CUpdaterDlg::SelectAnimation(AnimationPhase phase) {
    // Indexed by the phase's value, so the order here must follow the enumeration. Slot 0 only
    // fills the place below ANIM_SENDING.
    static const int STRIPS[] = {
        0, IDB_STRIP_SENDING, IDB_STRIP_IDLE, IDB_STRIP_DETECTING, IDB_STRIP_CONNECTED, IDB_STRIP_WAITING};
    // Set before the range check, so even an unknown phase returns to 200 ms, and the 75 ms of the
    // waiting phase does not carry over to the next strip. That is 5 frames a second against about
    // 13.
    m_animStrip.SetInterval(200);
    if (phase < ANIM_SENDING || phase > ANIM_WAITING)
        return;
    m_animStrip.LoadStrip(MAKEINTRESOURCE(STRIPS[phase]), STRIP_FRAME_WIDTH, STRIP_MASK);
    if (phase == ANIM_WAITING)
        m_animStrip.SetInterval(75);
    m_animStrip.SetBkColour(STRIP_BACKGROUND);
    m_animStrip.SetFrame(0, TRUE);
    // Said once a phase; the frames go by unannounced.
    SetAccessibleText(&m_animStrip, PROPID_ACC_DESCRIPTION, PhaseDescription(phase));
}

void CUpdaterDlg::LogText(const char* text) {
    AppendLog(GetLogPane(), text);
}

int CUpdaterDlg::ShowBox(const char* text, const char* title, UINT type) {
    return MessageBox(text, title, type);
}

void CUpdaterDlg::HoldBlink() {
    ::KillTimer(m_btnStart.GetSafeHwnd(), BLINK_TIMER);
    // Leaves the button on the first set of faces, whichever set the last tick had loaded, and
    // does not send the style message.
    LoadFaces("miseAjourU1", "miseAjourD", "miseAjourF1", nullptr, false);
}

void CUpdaterDlg::ResumeBlink() {
    ::SetTimer(m_btnStart.GetSafeHwnd(), BLINK_TIMER, 1000, BlinkTimerProc);
}

// Ticks alternate between two sets that differ only in the normal and focused faces; at one tick a
// second a full blink takes two seconds.
LRESULT CUpdaterDlg::OnBlinkTick(WPARAM, LPARAM) {
    if (m_nBlinkPhase == 0) {
        LoadFaces("miseAjourU1", "miseAjourD", "miseAjourF1", "miseAjourX");
        m_nBlinkPhase = 1;
    } else {
        LoadFaces("miseAjourU", "miseAjourD", "miseAjourF", "miseAjourX");
        m_nBlinkPhase = 0;
    }
    return 0;
}

void CUpdaterDlg::OnStartButton() {
    // Clicks still arrive while the X faces show. The wait loop dispatches them, so without this
    // test a second run could start inside the first.
    if (m_bStartEnabled)
        RunUpdate(TARGET_VERSION_300);
}

// The box has only an OK button, so its result is not looked at. Box and button changes go through
// Window(), which lets a window put in front of the dialog answer them. No flag is checked here,
// since SetButtonStates disables this button's window itself.
void CUpdaterDlg::OnReturnButton() {
    Window().ShowBox(RETURN_WARNING, "Avertissement:", MB_ICONWARNING | MB_OK);
    Window().SetButtonStates(false, false, false);
    RunUpdate(TARGET_VERSION_210);
}

void AppendLog(CWnd* logPane, const char* text) {
    if (!logPane)
        return;
    CString all;
    // Reads the whole text and writes it back longer, so the cost of a line grows with the log. No
    // line break is added: the caller's text must bring its own.
    logPane->GetWindowText(all);
    all += text;
    logPane->SetWindowText(all);
    const int length = all.GetLength();
    // Equal start and end select nothing and put the caret after the last character; the next
    // message then scrolls it into view.
    logPane->SendMessage(EM_SETSEL, length, length);
    logPane->SendMessage(EM_SCROLLCARET, 0, 0);
}

void CALLBACK BlinkTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
    // The timer is the start button's; the tick is its dialog's.
    ::PostMessage(::GetParent(window), WM_BLINK_TICK, 0, 0);
}
